#include "app/cli/model_session.h"

#include "run/run_clock.h"

#include <exception>
#include <filesystem>

int ShowFatalError(const CModelDat& model, const FatalError& error)
{
    if (error.IsQuit()) return 0;
    if (!error.AlreadyReported() && !error.Message().empty()) model.ShowMessage(error.Message());
    if (!error.Detail().empty()) model.ShowMessage(error.Detail());
    return error.Status();
}

int ReadAndEchoModel(CModelDat& model, const std::string& path)
{
    model.SetInputPath(path);
    const int readResult = model.ReadInput();
    if (readResult != 0) {
        model.ShowMessage("The Input File was not the Correct Format - OFO1");
        return readResult;
    }
    const int echoResult = model.PrintInput();
    if (echoResult != 0) {
        model.ShowMessage("Could not Write the Output File - OFO2");
        return echoResult;
    }
    const std::vector<std::string> warnings = model.RelaxationWarnings();
    for (const std::string& warning : warnings) model.ShowMessage(warning);
    if (!warnings.empty()) {
        const int appendResult = model.AppendRelaxationWarnings(warnings);
        if (appendResult != 0) {
            model.ShowMessage("Could not Write the Output File - OFO2");
            return appendResult;
        }
    }
    return 0;
}

int RunReadModel(CModelDat& model, bool* completed)
{
    if (completed != nullptr) *completed = false;
    try {
        model.m_pDlg->m_runStartTime = NowSeconds();
        model.RunModel();
        if (completed != nullptr) *completed = true;
        return 0;
    } catch (const FatalError& error) {
        return ShowFatalError(model, error);
    }
}

int ReadEchoAndRun(CModelDat& model, const std::string& path)
{
    int status = 0;
    try {
        status = ReadAndEchoModel(model, path);
    } catch (const FatalError& error) {
        return ShowFatalError(model, error);
    }
    return status != 0 ? status : RunReadModel(model);
}

bool ModelPathUsable(const std::string& path, Notices& notices)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    std::string problem;
    if (!fs::exists(st)) problem = "does not exist";
    else if (fs::is_directory(st)) problem = "is a folder, not an input file";
    else if (!fs::is_regular_file(st)) problem = "is not a regular file";
    if (problem.empty()) return true;
    notices.MessageBox("The model " + path + " " + problem + " - RI1c\n");
    return false;
}

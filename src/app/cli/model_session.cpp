#include "app/cli/model_session.h"

#include "input/input_error.h"
#include "input/print_input.h"
#include "input/read_input.h"
#include "input/relaxation_warnings.h"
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
    try {
        ReadInput(model);
        PrintInput(model);
        const std::vector<std::string> warnings = RelaxationWarnings(model);
        for (const std::string& warning : warnings) model.ShowMessage(warning);
        AppendRelaxationWarnings(model, warnings);
    } catch (const InputError& error) {
        return ShowFatalError(model, error);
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

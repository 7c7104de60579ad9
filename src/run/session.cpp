#include "run/session.h"

#include "input/input_error.h"
#include "input/print_input.h"
#include "input/read_input.h"
#include "input/relaxation_warnings.h"
#include "run/run_model.h"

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
        model.m_pNotices->ModelRead();
        PrintInput(model);
        const std::vector<std::string> warnings = RelaxationWarnings(model);
        if (!warnings.empty()) {
            // One message with every warning, each on its own line(s).
            std::string all;
            for (const std::string& warning : warnings) {
                all += warning;
                if (warning.empty() || warning.back() != '\n') all += '\n';
            }
            model.ShowMessage(all);
        }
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
        RunModel(model);
        if (completed != nullptr) *completed = true;
        return 0;
    } catch (const FatalError& error) {
        return ShowFatalError(model, error);
    }
}

int ReadEchoAndRun(CModelDat& model, const std::string& path)
{
    std::unique_ptr<ModelLock> lock;
    int status = LockModelFiles(model, path, "run", lock);
    if (status != 0) return status;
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

int LockModelFiles(const CModelDat& model, const std::string& path, const std::string& command,
                   std::unique_ptr<ModelLock>& lock, bool checkPath)
{
    if (checkPath && !ModelPathUsable(path, *model.m_pNotices)) return 1;
    try {
        lock = std::make_unique<ModelLock>(path, command);
    } catch (const FatalError& error) {
        return ShowFatalError(model, error);
    }
    return 0;
}

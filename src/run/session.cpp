#include "run/session.h"

#include "run/run_model.h"

#include <exception>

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
    model.m_pNotices->ModelRead();
    const int echoResult = model.PrintInput();
    if (echoResult != 0) {
        model.ShowMessage("Could not Write the Output File - OFO2");
        return echoResult;
    }
    const std::vector<std::string> warnings = model.RelaxationWarnings();
    if (!warnings.empty()) {
        // One message with every warning, each on its own line(s).
        std::string all;
        for (const std::string& warning : warnings) {
            all += warning;
            if (warning.empty() || warning.back() != '\n') all += '\n';
        }
        model.ShowMessage(all);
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
        RunModel(model);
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

// tavisk check MODEL.inp: read the model and write its echo (the report and
// the step code files next to the input file), without running it.
#include "app/cli/cli_notices.h"
#include "app/cli/commands.h"
#include "input/run_record.h"
#include "run/session.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

int CheckModel(const std::string& path)
{
    CModelDat model;
    CliNotices notices(stdout, stderr, /*verbose=*/true);
    SilentDisplay display;
    model.m_pNotices = &notices;
    model.m_pDlg = &display;
    // The echo rewrites the report and the step code files.
    std::unique_ptr<ModelLock> lock;
    if (const int status = LockModelFiles(model, path, "check", lock); status != 0) return status;
    // The report of a complete run (its log, timings and notes) is never
    // replaced by an echo: check refuses while the run record vouches for it.
    {
        model.SetInputPath(path);
        std::string error;
        const auto record = ReadRunRecord(RunRecordPath(model.m_folder, model.m_fileTitle), error);
        std::error_code ec;
        if (record && record->status == RunRecord::Status::Complete &&
            std::filesystem::exists(model.m_folder + model.m_fileTitle + ".out", ec) &&
            RunRecordMismatch(*record, model.m_folder).empty()) {
            notices.MessageBox("The report " + model.m_folder + model.m_fileTitle + ".out holds a complete run of " +
                               path + " (run record " + RunRecordPath(model.m_folder, model.m_fileTitle) +
                               "): check would replace it with the echo. The run has read the model already; "
                               "to echo it anyway, move the report away first - CHK1\n");
            return 1;
        }
    }
    try {
        const int status = ReadAndEchoModel(model, path);
        if (status != 0) return status;
    } catch (const FatalError& error) {
        return ShowFatalError(model, error);
    }
    notices.Print(Format("The Input File was Successfully Read: %d seam(s), %d x %d elements, %d mining step(s).",
                         model.m_numSeams, model.m_numX, model.m_numY, model.m_numSteps));
    notices.Print("Input echo written to " + model.m_outputPath);
    return 0;
}

} // namespace

void AddCheckCommand(CLI::App& app, CommandContext& context)
{
    CLI::App* cmd = app.add_subcommand(
        "check", "Read a model and write its input echo, without running it.\n"
                 "Writes the report MODEL.out (the echo of everything read) and one step code file\n"
                 "MODEL_StepN.chr per mining step next to the input file.");
    auto path = std::make_shared<std::string>();
    cmd->add_option("MODEL.inp", *path, "The input file of the model")->required();
    cmd->footer("Exit status: 0 when the model was read and echoed; the number of the failed check when the\n"
                "input file is not in the correct format (its message and OFO1 go to standard error);\n"
                "the echo's result when the report could not be written (OFO2); 1 for a unit system below 0.\n"
                "A model whose report holds a complete run (MODEL.run vouches for it) is not checked: its\n"
                "report is kept and check exits 1 (CHK1).");
    cmd->callback([path, &context] { context.exitStatus = CheckModel(*path); });
}

// tavisk run MODEL.inp: read, echo and solve a model, step by step, writing
// the report and the result files next to the input file.
#include "app/cli/cli_notices.h"
#ifdef TAVISK_HAVE_BUILD
#include "app/cli/build_command.h"
#include "build/write_model.h"
#endif
#include "app/cli/commands.h"
#include "run/session.h"
#include "app/cli/stop_signals.h"
#include "app/cli/terminal_display.h"
#include "core/threads.h"
#include "results/commands.h"
#include "results/run_summary.h"

#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <iostream>
#include <memory>

namespace {

struct RunOptions {
    std::string path;
    bool quiet = false;
    bool verbose = false;
    int threads = 0; // 0: every hardware thread
    bool designOutputs = true;
    std::string thresholds;
};

int RunModelCommand(const RunOptions& options)
{
    CModelDat model;
    CliNotices notices(stdout, stderr, options.verbose);
    SilentDisplay silent;
    TerminalDisplay terminal(stderr);
    // The live status line only on a terminal, and not with --quiet.
    const bool showStatus = !options.quiet && isatty(fileno(stderr)) != 0;
    notices.SetQuiet(options.quiet);
    model.m_pNotices = &notices;
    // Ctrl-C or SIGTERM ends the run at its next safe point (stop_signals.h).
    StoppableDisplay display(showStatus ? static_cast<ProgressDisplay&>(terminal) : silent);
    model.m_pDlg = &display;
    if (showStatus) notices.SetStatusLine(&terminal);

    // Held from the build (or the read) to the end of the run: no other
    // command may touch the model's files meanwhile.
    std::unique_ptr<ModelLock> lock;
    int status = 0;
    std::string path = options.path;
#ifdef TAVISK_HAVE_BUILD
    // A description is built into its input file first, under the lock of
    // that input file: two runs of one description never interleave the
    // build's writes (the input file, the .top) with each other or a run.
    if (IsDescriptionPath(path)) {
        const std::string input = tavisk::build::DefaultInputPath(path);
        status = LockModelFiles(model, input, "run", lock, /*checkPath=*/false);
        if (status != 0) return status;
        status = BuildFromDescription(path, input, /*printSummary=*/false, options.quiet ? nullptr : stdout, stderr);
        if (status != 0) return status;
        path = input;
    }
#endif
    if (!lock) status = LockModelFiles(model, path, "run", lock);
    if (status != 0) return status;
    try {
        status = ReadAndEchoModel(model, path);
    } catch (const FatalError& error) {
        status = ShowFatalError(model, error);
    }
    if (status != 0) return status;

    // Bad thresholds are found before a long run, not after it.
    DesignOptions design;
    design.modelPath = path; // the input file, also when it was built from a description
    design.threads = options.threads;
    if (!options.thresholds.empty()) {
        try {
            design.thresholds = ParseThresholds(options.thresholds);
        } catch (const FatalError& e) {
            std::fprintf(stderr, "tavisk run: %s\n", e.Message().c_str());
            return e.Status();
        }
    }

    terminal.SetTotalSteps(model.m_numSteps);
    model.m_threads = options.threads;
    tavisk::threads::SharedTeam().TakePeak();
    bool completed = false;
    {
        const StopSignals stopSignals;
        status = RunReadModel(model, &completed);
        terminal.ClearLine();
        if (completed && StopSignals::Noted() != 0) {
            // The signal came after the last safe point: the run is complete
            // and recorded so, but the user asked to stop, so nothing more.
            std::fprintf(stderr, "tavisk run: interrupted after the run was complete; the pillar table and "
                                 "summary were not written - RM4\n");
            return 128 + StopSignals::Noted();
        }
    }
    if (completed) {
        // Small grids run on fewer threads than asked for: say how many ran.
        const int ran = tavisk::threads::SharedTeam().TakePeak();
        notices.Print("Finished: report " + model.m_outputPath + ", result files " + model.m_folder +
                      model.m_fileTitle + ".f1" +
                      (model.m_numSeams > 1 ? " to .f" + std::to_string(model.m_numSeams) : std::string()) + "; " +
                      std::to_string(ran) + (ran == 1 ? " thread" : " threads"));
        // The pillar table and the summary, read back from the files just
        // written: beside the calculation, never in its numbers.  When they
        // cannot be made (a result file the run could not write), the message
        // says so and the run's own exit status stands.
        if (status == 0 && options.designOutputs) {
            std::fflush(stdout);
            std::ostream nowhere(nullptr); // --quiet: the summary goes to its file only
            if (RunDesignOutputs(design, "tavisk run", options.quiet ? nowhere : std::cout, std::cerr) != 0)
                std::cerr << "tavisk run: the run is complete, but without a pillar table and summary\n";
            std::cout.flush();
        }
    }
    return status;
}

} // namespace

void AddRunCommand(CLI::App& app, CommandContext& context)
{
    CLI::App* cmd = app.add_subcommand(
        "run", "Read, echo and solve a model.\n"
               "Writes the report MODEL.out (input echo, run log, timings, profile tables), the step code\n"
               "files and one result file per seam (MODEL.f1, MODEL.f2, ...) next to the input file, and\n"
               "the off-seam (.ofN) and topographic stress (.tpo) files when the model asks for them.");
    auto options = std::make_shared<RunOptions>();
    cmd->add_option("MODEL.inp", options->path, "The input file of the model, or its description MODEL.toml (built first)")->required();
    cmd->add_flag("-q,--quiet", options->quiet,
                  "Write nothing to standard output and show no live status line: the summary still\n"
                  "goes to its file, warnings and errors to standard error");
    cmd->add_option("-j,--threads", options->threads,
                    "Threads for the solver, the projections, the evaluation phases, the result files and\n"
                    "the pillar table read back from them (default 0: every core). Every count gives the\n"
                    "same report and result files; small grids use fewer threads")
        ->type_name("N")
        // CLI11's own range check would print its bound, a number of 309 digits.
        ->check(CLI::Validator(
            [](std::string& text) {
                return !text.empty() && text[0] == '-'
                           ? "the number of threads must be 0 (every core) or more, not " + text
                           : std::string();
            },
            "N >= 0"));
    cmd->add_flag("-v,--verbose", options->verbose,
                  "Write the engine's console text to standard output: every ES1a warning with its\n"
                  "element, and the row lines of the remote displacements (can be millions of lines).\n"
                  "Without it, one line per seam solve gives the number of ES1a warnings");
    cmd->add_option("--sf-thresholds", options->thresholds,
                    "The run summary counts the pillars whose stress safety factor is below each of these\n"
                    "values (default 1,1.5); pillars tagged as yield pillars are counted apart")
        ->type_name("A,B,...");
    cmd->add_flag("--no-summary", [options](std::int64_t) { options->designOutputs = false; },
                  "Do not write the pillar table and the run summary after the run");
    cmd->footer("After a complete run, the pillar table MODEL_pillars.csv and the run summary\n"
                "MODEL_summary.txt are written next to the input file and the summary is shown (see\n"
                "tavisk pillars --help); the report MODEL.out is not changed by them.\n"
                "On a terminal, standard error shows a live status line (step, seams, detail level, SOR\n"
                "iteration and largest change, projection progress, elapsed time); when standard error is\n"
                "not a terminal, only warnings and errors are written to it.\n"
                "Exit status: 0 on success; the reader's result (with OFO1) for a bad input file; otherwise\n"
                "the status of the error that stopped the run (for example 1 for SOR1, 2 for ES2, 5 for ES5,\n"
                "1 for a report or result file that could not be written completely).  A pillar table or summary\n"
                "that cannot be made is reported on standard error and leaves the exit status as it is.");
    cmd->callback([options, &context] { context.exitStatus = RunModelCommand(*options); });
}

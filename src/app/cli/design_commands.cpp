// tavisk pillars, tavisk summary and tavisk profile: the design answers of a
// finished run, computed from its files (result files, step code files, the
// input file) and written next to the model.  None changes a file the run
// wrote.
#include "app/cli/commands.h"
#ifdef TAVISK_HAVE_BUILD
#include "app/cli/build_command.h"
#endif

#include "results/commands.h"
#include "results/profile_line.h"
#include "results/run_summary.h"

#ifdef TAVISK_HAVE_RENDER
#include "app/render/plot_command.h"
#endif

#include <iostream>
#include <memory>
#include <tuple>

namespace {

const char* const kThresholdHelp =
    "Count the pillars whose stress safety factor is below each of these values (default 1,1.5);\n"
    "pillars tagged as yield pillars (MODEL_yield_pillars.txt) are counted apart";

const char* const kPillarFooter =
    "Pillars: mined-out and gob elements are both excavation; a region joined to solid coal (it\n"
    "touches an edge that is not a symmetry edge, or all four edges) is listed as the abutment, with\n"
    "no factor; a pillar cut by a symmetry edge is a half or a quarter of the true pillar.  Yield\n"
    "pillars: one rectangle of elements a line in MODEL_yield_pillars.txt, \"seam, x1, y1, x2, y2\".\n"
    "Loading stages: MODEL_stages.txt (\"step, stage\" a line, written by tavisk build from a schedule)\n"
    "adds a \"loading stage\" column.\n"
    "Only results the run record MODEL.run vouches for are read: of a failed or interrupted run the\n"
    "complete steps, with a \"NOT COMPLETE\" first line; a result file changed since the run, or a\n"
    "description MODEL.toml changed since, is refused.\n"
    "Exit status: 0 when every file was written; 1 with a message on standard error for missing,\n"
    "truncated or mismatched result files, an unreadable input file or a file that could not be\n"
    "written (no file is left half written).";

struct DesignArguments {
    DesignOptions options;
    std::string thresholds;
};

// Adds `pillars` (the table) or `summary` (the table and the summary).
void AddDesignCommand(CLI::App& app, CommandContext& context, bool summary)
{
    CLI::App* cmd =
        summary ? app.add_subcommand("summary", "Write the run summary MODEL_summary.txt (and the pillar table) of a\n"
                                                "finished run and show it: per seam and step the largest convergence\n"
                                                "and stress, the lowest pillar safety factors, the pillars below the\n"
                                                "thresholds and the released energy.  tavisk run shows it at its end.")
                : app.add_subcommand("pillars", "Write the pillar table MODEL_pillars.csv of a finished run: every\n"
                                                "pillar of every seam and step with its size, load, yielded ribs,\n"
                                                "elastic core, strength and safety factor.  tavisk run writes it too.");
    auto args = std::make_shared<DesignArguments>();
    args->options.summary = summary;
    cmd->add_option("MODEL.inp", args->options.modelPath, "The input file of a model that has been run, or its description MODEL.toml")->required();
    if (summary) cmd->add_option("--sf-thresholds", args->thresholds, kThresholdHelp)->type_name("A,B,...");
    cmd->footer(kPillarFooter);
    const std::string name = summary ? "tavisk summary" : "tavisk pillars";
    cmd->callback([args, &context, name] {
        DesignOptions options = args->options;
        if (!TakeResultsInput(name, options.modelPath, context)) return;
        if (!args->thresholds.empty()) {
            try {
                options.thresholds = ParseThresholds(args->thresholds);
            } catch (const FatalError& e) {
                std::cerr << name << ": " << e.Message() << "\n";
                context.exitStatus = e.Status();
                return;
            }
        }
        context.exitStatus = RunDesignOutputs(options, name, std::cout, std::cerr);
    });
}

#ifdef TAVISK_HAVE_RENDER
struct ProfileArguments {
    ProfileOptions options;
    std::string from, to, steps;
    CLI::Option* plane = nullptr;
    int planeValue = 0;
};
#endif

} // namespace

bool TakeResultsInput(const std::string& command, std::string& modelPath, CommandContext& context)
{
#ifdef TAVISK_HAVE_BUILD
    std::string refusal;
    modelPath = ResultsInputPath(modelPath, refusal);
    if (!refusal.empty()) {
        std::cerr << command << ": " << refusal << "\n";
        context.exitStatus = 1;
        return false;
    }
#else
    (void)command, (void)modelPath, (void)context;
#endif
    return true;
}

void AddPillarsCommand(CLI::App& app, CommandContext& context) { AddDesignCommand(app, context, false); }

void AddSummaryCommand(CLI::App& app, CommandContext& context) { AddDesignCommand(app, context, true); }

#ifdef TAVISK_HAVE_RENDER
void AddProfileCommand(CLI::App& app, CommandContext& context)
{
    CLI::App* cmd = app.add_subcommand(
        "profile", "Sample one result column along a straight line for one or more steps of a finished run:\n"
                   "PREFIX.csv (distance, x, y, element, one column per step) and PREFIX.png (a line plot,\n"
                   "one curve per step).  Coordinates are model coordinates in the length unit the maps\n"
                   "show (feet for a model in inches).");
    auto args = std::make_shared<ProfileArguments>();
    ProfileOptions& o = args->options;
    cmd->add_option("MODEL.inp", o.modelPath, "The input file of a model that has been run, or its description MODEL.toml")->required();
    cmd->add_option("--from", args->from, "Start of the line")->type_name("X1,Y1")->required();
    cmd->add_option("--to", args->to, "End of the line")->type_name("X2,Y2")->required();
    cmd->add_option("--column", o.request.column,
                    "The column, by name, short name (convergence, stress, ...) or number (default: stress)")
        ->type_name("C");
    cmd->add_option("--steps", args->steps, "The steps, e.g. 1,3 or 2-4 (default: every step)")->type_name("N,...");
    cmd->add_option("--seam", o.request.seam, "The seam, from 1 (default 1)")->type_name("S");
    args->plane = cmd->add_option("--plane", args->planeValue, "An off-seam plane instead of a seam")->type_name("P");
    cmd->add_option("-o,--output", o.prefix,
                    "Prefix of the two files (default: MODEL_profile_seamS_COLUMN next to the input file)")
        ->type_name("PREFIX");
    cmd->footer("Writes the paths of the two files to standard output.\n"
                "Exit status: 0 when both files were written; 1 with a message on standard error for an end of\n"
                "the line outside the grid, a seam, plane, step or column that does not exist, missing or\n"
                "truncated result files, or a file that could not be written (no file is written then).");
    cmd->callback([args, &context] {
        ProfileOptions options = args->options;
        if (!TakeResultsInput("tavisk profile", options.modelPath, context)) return;
        auto fail = [&](const std::string& message) {
            std::cerr << "tavisk profile: " << message << "\n";
            context.exitStatus = 1;
        };
        std::string field = "--from";
        try {
            std::tie(options.request.x1, options.request.y1) = ParsePoint(args->from);
            field = "--to";
            std::tie(options.request.x2, options.request.y2) = ParsePoint(args->to);
            field = "--steps";
            if (!args->steps.empty()) options.request.steps = ParseSteps(args->steps);
        } catch (const FatalError& e) {
            return fail(field + ": " + e.Message());
        }
        if (args->plane->count() > 0) {
            if (args->planeValue < 1) return fail("off-seam planes are numbered from 1, not " + std::to_string(args->planeValue));
            options.request.plane = args->planeValue;
        }
        context.exitStatus = RunProfileCommand(options, std::cout, std::cerr);
    });
}
#endif

// tavisk plot MODEL.inp and tavisk export MODEL.inp: pictures and export
// files made from the result files of a finished run.  Both read only what
// the run wrote next to the input file (the result files MODEL.f1 ... and the
// step code files), never the model's run state.
#include "app/cli/commands.h"
#ifdef TAVISK_HAVE_BUILD
#include "app/cli/build_command.h"
#endif

#ifdef TAVISK_HAVE_RENDER

#include "app/cli/code_plot.h"
#include "app/render/plot_command.h"
#include "results/commands.h"

#include <iostream>
#include <memory>
#include <string>

namespace {

// Help of --column, after its first words.
std::string ColumnHelp(const std::string& lead, const std::string& otherwise)
{
    return lead + ", by its name in the result file in any case, with blanks,\n"
           "dashes or underscores alike (\"total-vertical-stress\", \"Element Strain SF\"), by a short\n"
           "name (convergence, stress, overburden, element-sf, ...) or by its number 1, 2, ... in the\n"
           "file (default: " + otherwise + ")";
}

struct PlotArguments {
    PlotOptions options;
    bool codes = false;
    CLI::Option* step = nullptr;
    CLI::Option* difference = nullptr;
    CLI::Option* plane = nullptr;
    int stepValue = 0, differenceValue = 0, planeValue = 0;
};

struct ExportArguments {
    ExportOptions options;
    CLI::Option* seam = nullptr;
    CLI::Option* step = nullptr;
    CLI::Option* plane = nullptr;
    int seamValue = 0, stepValue = 0, planeValue = 0;
};

} // namespace

void AddPlotCommand(CLI::App& app, CommandContext& context)
{
    CLI::App* cmd = app.add_subcommand(
        "plot", "Draw a plan-view map of one seam at one mining step as a picture (PNG, JPEG, PDF or SVG).\n"
                "Reads the result files of a finished run (tavisk run MODEL.inp first).  Without --column\n"
                "it draws the first three columns (seam convergence, total vertical stress, overburden\n"
                "stress) side by side; the elements mined out in that step are outlined, the colour bar\n"
                "is in the result file's units (large values with a prefix: MPa, not 1e+06 Pa) and the axes in\n"
                "the model's length unit (feet for unit system 1).");
    auto args = std::make_shared<PlotArguments>();
    PlotOptions& o = args->options;
    cmd->add_option("MODEL.inp", o.modelPath,
                    "The input file of a model that has been run, or its description MODEL.toml\n"
                    "(with --codes: any input file or description)")
        ->required();
    cmd->add_flag("--codes", args->codes,
                  "Draw the material map of the step before any run, with a legend of the material names\n"
                  "(default picture MODEL_seamS_stepN_codes.png)");
    cmd->add_option("--seam", o.seam, "The seam, from 1 (default 1)")->type_name("S");
    args->step = cmd->add_option("--step", args->stepValue, "The mining step, from 1 (default: the last step)")
                     ->type_name("N");
    cmd->add_option("--column", o.column, ColumnHelp("The column to draw", "the first three columns"))
        ->type_name("NAME");
    cmd->add_option("-o,--output", o.outputPath,
                    "The picture to write (default: MODEL_seamS_stepN.png next to the input file, or\n"
                    "MODEL_seamS_stepN_COLUMN.png for one column); its extension chooses the format:\n"
                    ".png, .jpg or .jpeg, .pdf or .svg")
        ->type_name("FILE");
    CLI::Option* width = cmd->add_option("--width", o.width, "Width of the picture in pixels (at least 300)")
                             ->type_name("W");
    CLI::Option* height = cmd->add_option("--height", o.height, "Height of the picture in pixels (at least 200)")
                              ->type_name("H");
    width->needs(height);
    height->needs(width);
    cmd->add_flag("--force", o.force,
                  "Draw results that the run record (MODEL.run) does not vouch for (missing record,\n"
                  "changed model, other program version), with a warning across the picture");
    cmd->add_option("--sf-max", o.safetyFactorMax,
                    "Safety factors at and above this value share the top colour of the scale (default 3)")
        ->type_name("X");
    args->difference = cmd->add_option("--difference", args->differenceValue,
                                       "Map the change of --column from step M to the plotted step (load transfer\n"
                                       "from the latest extraction), on a scale centred on 0")
                           ->type_name("M");
    args->plane = cmd->add_option("--plane", args->planeValue,
                                  "Draw off-seam plane P (its own block grid): the displacements, slopes and\n"
                                  "strains of an elastic plate, not a subsidence prediction")
                      ->type_name("P");
    cmd->add_flag("--pillars", o.pillarLabels,
                  "Label every pillar of the pillar table with its id and stress safety factor");
    cmd->footer("Without --width and --height the picture's size follows the grid's shape.\n"
                "Writes the picture's path to standard output.\n"
                "Exit status: 0 when the picture was written; 1 with a message on standard error for missing\n"
                "or truncated result files, a seam, step or column that does not exist, a picture size\n"
                "below the minimum, or a picture that could not be written (no picture is written then).");
    cmd->callback([args, &context] {
        PlotOptions options = args->options;
        if (args->step->count() > 0) options.step = args->stepValue;
        if (args->codes) {
            context.exitStatus =
                PlotCodes(options.modelPath, options.seam, options.step, options.outputPath, std::cout, std::cerr);
            return;
        }
        if (!TakeResultsInput("tavisk plot", options.modelPath, context)) return;
        if (args->difference->count() > 0) options.differenceFrom = args->differenceValue;
        if (args->plane->count() > 0) options.plane = args->planeValue;
        context.exitStatus = RunPlotCommand(options, std::cout, std::cerr);
    });
}

void AddExportCommand(CLI::App& app, CommandContext& context)
{
    CLI::App* cmd = app.add_subcommand(
        "export", "Export the results of a finished run for visualisation and GIS programs.\n"
                  "--format vtk writes VTK XML image data (MODEL_seamS_stepN.vti, one file per seam and\n"
                  "step with every result column as a cell field); --format asc writes ESRI ASCII grids\n"
                  "(one .asc file per seam, step and column).  The files go next to the input file.");
    auto args = std::make_shared<ExportArguments>();
    ExportOptions& o = args->options;
    cmd->add_option("MODEL.inp", o.modelPath, "The input file of a model that has been run, or its description MODEL.toml")->required();
    cmd->add_option("--format", o.format, "vtk (or vti): VTK image data; asc (or esri): ESRI ASCII grids")
        ->type_name("vtk|asc")
        ->required();
    args->seam = cmd->add_option("--seam", args->seamValue, "Only this seam, from 1 (default: every seam)")
                     ->type_name("S");
    args->step = cmd->add_option("--step", args->stepValue, "Only this mining step, from 1 (default: every step)")
                     ->type_name("N");
    cmd->add_option("--column", o.column, ColumnHelp("Export only this column", "every column"))
        ->type_name("NAME");
    args->plane = cmd->add_option("--plane", args->planeValue,
                                  "Export off-seam plane P (its own block grid; MODEL_planeP_stepN...) instead\n"
                                  "of the seams")
                      ->type_name("P");
    args->plane->excludes(args->seam);
    cmd->add_option("--output-folder", o.outputFolder,
                    "Write the files into this folder instead of the model's (created when missing)")
        ->type_name("DIR");
    cmd->add_flag("--force", o.force,
                  "Export results that the run record (MODEL.run) does not vouch for (missing record,\n"
                  "changed model, other program version); a warning goes to standard error");
    cmd->footer("Writes the path of every file written to standard output, one a line.\n"
                "Exit status: 0 when every file was written; 1 with a message on standard error for an\n"
                "unknown format, missing or truncated result files, a seam, step or column that does not\n"
                "exist, or a file that could not be written.");
    cmd->callback([args, &context] {
        ExportOptions options = args->options;
        if (!TakeResultsInput("tavisk export", options.modelPath, context)) return;
        if (args->seam->count() > 0) options.seam = args->seamValue;
        if (args->step->count() > 0) options.step = args->stepValue;
        if (args->plane->count() > 0) options.plane = args->planeValue;
        context.exitStatus = RunExportCommand(options, std::cout, std::cerr);
    });
}

#endif // TAVISK_HAVE_RENDER

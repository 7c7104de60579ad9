// tavisk build MODEL.toml [-o MODEL.inp]: make the input file of a model from
// its description, check it with the reader, and print what was built.
#include "app/cli/build_command.h"

#include "app/cli/commands.h"
#include "build/build_model.h"
#include "build/write_model.h"
#include "core/fatal_error.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

int BuildFromDescription(const std::string& descriptionPath, const std::string& inputPath, bool printSummary,
                         std::FILE* out, std::FILE* err)
{
    try {
        // A long build shows what it is doing on one line of the terminal
        // (a line each in a log).
        const bool terminal = isatty(fileno(err)) != 0;
        bool shown = false;
        const tavisk::build::BuiltModel built =
            tavisk::build::BuildModel(descriptionPath, [&](const std::string& line) {
                std::fprintf(err, terminal ? "\rtavisk build: %-60s" : "tavisk build: %s\n", line.c_str());
                std::fflush(err);
                shown = true;
            });
        if (shown && terminal) std::fputc('\n', err);
        for (const std::string& warning : built.warnings) std::fprintf(err, "Warning: %s\n", warning.c_str());
        tavisk::build::WriteBuiltModel(built, inputPath);
        if (out == nullptr) return 0;
        if (printSummary) std::fputs(built.summary.c_str(), out);
        std::fprintf(out, "Wrote %s%s\n", inputPath.c_str(),
                     built.description.topography ? " and its .top file" : "");
        std::fflush(out);
        return 0;
    } catch (const FatalError& error) {
        std::fputs(error.Message().c_str(), err);
        return error.Status() != 0 ? error.Status() : 1;
    } catch (const std::bad_alloc&) {
        // The rasters of every step and seam are the builder's large grids.
        std::fprintf(err, "%s: not enough memory to build the model (the rasters of its grid, steps and seams) - MB5\n",
                     descriptionPath.c_str());
        return 1;
    } catch (const std::exception& e) {
        // A file system's refusal the writer did not foresee (an output name
        // taken by a folder, ...): a message and status 1, never an abort.
        std::fprintf(err, "%s: the build stopped: %s - MB2\n", descriptionPath.c_str(), e.what());
        return 1;
    }
}

namespace {

struct BuildOptions {
    std::string description;
    std::string output;
    bool quiet = false;
};

} // namespace

void AddBuildCommand(CLI::App& app, CommandContext& context)
{
    CLI::App* cmd = app.add_subcommand(
        "build", "Make the input file of a model from its description (TOML).\n"
                 "Rasterises the plan of every step onto the grid, applies the zone rules, writes\n"
                 "MODEL.inp (and MODEL.top from a DEM) next to the description, reads it back as a check\n"
                 "and prints per step and seam the elements of each material, the mined area and the\n"
                 "extraction ratio and tributary-area pillar stress of every named area.");
    auto options = std::make_shared<BuildOptions>();
    cmd->add_option("MODEL.toml", options->description, "The model description")->required();
    cmd->add_option("-o,--output", options->output, "The input file to write (default: MODEL.inp)");
    cmd->add_flag("-q,--quiet", options->quiet, "Do not print the summary");
    cmd->footer("Exit status: 0 when the input file was written and reads back; 1 for a description that\n"
                "cannot be built (its file, line and key, or the plan file's layer and feature, are named)\n"
                "- no input file is written then.");
    cmd->callback([options, &context] {
        const std::string output =
            options->output.empty() ? tavisk::build::DefaultInputPath(options->description) : options->output;
        context.exitStatus = BuildFromDescription(options->description, output, !options->quiet, stdout, stderr);
    });
}

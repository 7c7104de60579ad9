// tavisk build MODEL.toml [-o MODEL.inp]: make the input file of a model from
// its description, check it with the reader, and print what was built.
#include "app/cli/build_command.h"

#include "app/cli/commands.h"
#include "build/build_model.h"
#include "build/output_check.h"
#include "build/write_model.h"
#include "core/fatal_error.h"
#include "core/model_dat.h"
#include "input/run_record.h"
#include "run/model_lock.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>

int BuildFromDescription(const std::string& descriptionPath, const std::string& inputPath, bool printSummary,
                         std::FILE* out, std::FILE* err)
{
    try {
        if (const std::string why = tavisk::build::OutputPathProblem(descriptionPath, inputPath); !why.empty())
            throw FatalError(descriptionPath + ": " + why + "; nothing written - MB4\n", 1);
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

std::string ResultsInputPath(const std::string& path, std::string& refusal)
{
    refusal.clear();
    if (!IsDescriptionPath(path)) return path;
    namespace fs = std::filesystem;
    const std::string input = tavisk::build::DefaultInputPath(path);
    std::error_code e1, e2;
    const auto described = fs::last_write_time(path, e1);
    const auto built = fs::last_write_time(input, e2);
    if (e1) refusal = "cannot read the description " + path;
    else if (e2) refusal = "the description " + path + " has no input file " + input + ": run it first (tavisk run " + path + ")";
    else if (described > built)
        refusal = "the description " + path + " changed after its input file " + input +
                  " was built and run: the results belong to the older description; run it again (tavisk run " + path + ")";
    if (refusal.empty()) {
        // The run record keeps the description's hash: an edit that kept
        // the file's time is found too.
        ModelFiles files;
        files.SetInputPath(input);
        std::string error;
        const auto record = ReadRunRecord(RunRecordPath(files.m_folder, files.m_fileTitle), error);
        if (record && !record->description.name.empty() &&
            FileHash(files.m_folder + record->description.name) != record->description.hash)
            refusal = "the description " + path + " changed since the run that made the results of " + input +
                      " (run record " + RunRecordPath(files.m_folder, files.m_fileTitle) +
                      "): the results belong to the older description; run it again (tavisk run " + path + ")";
    }
    return refusal.empty() ? input : std::string();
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
                "- no input file is written then.  The build takes the model's lock MODEL.lock as a run does\n"
                "(a build during a run or another build of the model is refused, LCK1), refuses an output that\n"
                "is one of its inputs, a folder, device or symbolic link, or a name a run writes (.out, .f1,\n"
                ".lock, ...), and writes every file through a temporary file renamed into place: a failed build\n"
                "leaves the previous files as they were.");
    cmd->callback([options, &context] {
        const std::string output =
            options->output.empty() ? tavisk::build::DefaultInputPath(options->description) : options->output;
        // The model's lock, as a run takes it: a build never rewrites the
        // input file under a run (or another build) of the same model.
        std::unique_ptr<ModelLock> lock;
        try {
            if (const std::string why = tavisk::build::OutputPathProblem(options->description, output); !why.empty())
                throw FatalError(options->description + ": " + why + "; nothing written - MB4\n", 1);
            lock = std::make_unique<ModelLock>(output, "build");
        } catch (const FatalError& error) {
            std::fputs(error.Message().c_str(), stderr);
            context.exitStatus = error.Status() != 0 ? error.Status() : 1;
            return;
        }
        context.exitStatus = BuildFromDescription(options->description, output, !options->quiet, stdout, stderr);
    });
}

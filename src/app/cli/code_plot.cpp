#ifdef TAVISK_HAVE_RENDER
#include "app/cli/code_plot.h"

#include "app/render/code_map.h"
#include "app/render/model_codes.h"
#include "core/fatal_error.h"
#include "core/model_dat.h"
#include "input/read_input.h"
#include "input/step_code_set.h"
#ifdef TAVISK_HAVE_BUILD
#include "app/cli/build_command.h"
#endif

#include <filesystem>
#include <utility>

namespace {

bool CheckSeamAndStep(int seams, int steps, int seam, int step, std::ostream& err)
{
    if (seam < 1 || seam > seams) {
        err << "tavisk plot: seam " << seam << " does not exist (the model has " << seams << ")\n";
        return false;
    }
    if (step < 1 || step > steps) {
        err << "tavisk plot: step " << step << " does not exist (the model has " << steps << ")\n";
        return false;
    }
    return true;
}

// The maps of a description (built in memory; nothing is written) or of an
// input file (read with the reader, silently).  Throws the builder's or the
// reader's FatalError.
ModelCodeMaps LoadCodeMaps(const std::string& path)
{
#ifdef TAVISK_HAVE_BUILD
    if (IsDescriptionPath(path)) return ModelCodeMaps::FromBuilt(tavisk::build::BuildModel(path));
#endif
    CModelDat model;
    StepCodes codes;
    ReadModelFile(model, path, &codes);
    return ModelCodeMaps::FromModel(model, std::move(codes));
}

} // namespace

int PlotCodes(const std::string& modelPath, int seam, std::optional<int> step, const std::string& outputPath,
              std::ostream& out, std::ostream& err)
{
    CodeMap map;
    try {
        const ModelCodeMaps maps = LoadCodeMaps(modelPath);
        if (!step) step = maps.Steps();
        if (!CheckSeamAndStep(maps.Seams(), maps.Steps(), seam, *step, err)) return 1;
        map = maps.Map(seam, *step);
    } catch (const FatalError& e) {
        err << e.Message();
        return 1;
    }
    std::string output = outputPath;
    if (output.empty()) {
        std::filesystem::path p(modelPath);
        output = (p.parent_path() / (p.stem().string() + "_seam" + std::to_string(seam) + "_step" +
                                     std::to_string(*step) + "_codes.png"))
                     .string();
    }
    return RunCodePlotCommand(map, output, out, err);
}
#endif // TAVISK_HAVE_RENDER

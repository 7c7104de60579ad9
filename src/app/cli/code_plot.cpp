#ifdef TAVISK_HAVE_RENDER
#include "app/cli/code_plot.h"

#include "app/render/code_map.h"
#include "core/fatal_error.h"
#include "core/material_laws.h"
#include "core/model_dat.h"
#include "input/read_input.h"
#include "input/step_code_set.h"
#ifdef TAVISK_HAVE_BUILD
#include "app/cli/build_command.h"
#include "build/build_model.h"
#endif

#include <filesystem>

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

#ifdef TAVISK_HAVE_BUILD
bool FromDescription(const std::string& path, int seam, std::optional<int>& step, CodeMap& map, std::ostream& err)
{
    using namespace tavisk::build;
    const BuiltModel b = BuildModel(path);
    const Description& d = b.description;
    if (!step) step = static_cast<int>(b.codes.size());
    if (!CheckSeamAndStep(static_cast<int>(d.seams.size()), static_cast<int>(b.codes.size()), seam, *step, err))
        return false;
    const Seam& s = d.seams[static_cast<std::size_t>(seam - 1)];
    map.title = d.title + " - seam \"" + s.name + "\", step " + std::to_string(*step) + " (" +
                d.steps[static_cast<std::size_t>(*step - 1)].name + ")";
    map.nx = b.numX, map.ny = b.numY;
    map.originX = ToUserLength(d, b.x0 + s.originX), map.originY = ToUserLength(d, b.y0 + s.originY);
    map.elementWidth = ToUserLength(d, d.element);
    map.lengthUnit = d.units.length;
    const std::string text = b.codes[static_cast<std::size_t>(*step - 1)][static_cast<std::size_t>(seam - 1)].Text();
    for (char c : text)
        if (c != '\n') map.codes.push_back(c);
    for (std::size_t k = 0; k < d.materials.size(); ++k)
        map.legend.push_back({CodeOf(static_cast<int>(k)), d.materials[k].name + " (" + LawOfType(d.materials[k].type).words + ")"});
    return true;
}
#endif

bool FromInputFile(const std::string& path, int seam, std::optional<int>& step, CodeMap& map, std::ostream& err)
{
    CModelDat model;
    StepCodes codes;
    ReadModelFile(model, path, &codes); // throws with the reader's message
    if (!step) step = model.m_numSteps;
    if (!CheckSeamAndStep(model.m_numSeams, model.m_numSteps, seam, *step, err)) return false;
    std::string title = model.m_title;
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    map.title = title + " - seam " + std::to_string(seam) + ", step " + std::to_string(*step);
    map.nx = model.m_numX, map.ny = model.m_numY;
    map.originX = model.m_seamX[seam] * model.m_lengthFactor, map.originY = model.m_seamY[seam] * model.m_lengthFactor;
    map.elementWidth = model.m_elementWidth * model.m_lengthFactor;
    map.lengthUnit = model.m_lengthUnit;
    for (int y = model.m_numY; y >= 1; --y)
        for (int x = 1; x <= model.m_numX; ++x) map.codes.push_back(codes.At(*step, seam, x, y));
    for (int k = 0; k < model.m_numMaterials; ++k) {
        const char code = k < 26 ? static_cast<char>('A' + k) : static_cast<char>('a' + k - 26);
        const auto* law = tavisk::laws::LawOfType(model.m_materialType[k]);
        map.legend.push_back({code, "material " + std::to_string(k + 1) + " (" + (law ? law->name : "?") + ")"});
    }
    return true;
}

} // namespace

int PlotCodes(const std::string& modelPath, int seam, std::optional<int> step, const std::string& outputPath,
              std::ostream& out, std::ostream& err)
{
    CodeMap map;
    try {
        bool ok = false;
#ifdef TAVISK_HAVE_BUILD
        if (IsDescriptionPath(modelPath)) ok = FromDescription(modelPath, seam, step, map, err);
        else
#endif
            ok = FromInputFile(modelPath, seam, step, map, err);
        if (!ok) return 1;
    } catch (const FatalError& e) {
        err << e.Message();
        return 1;
    }
    map.legend.push_back({'1', "mined out"});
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

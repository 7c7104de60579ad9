#include "app/render/model_codes.h"

#include "core/material_laws.h"
#include "core/model_dat.h"
#ifdef TAVISK_HAVE_BUILD
#include "build/build_model.h"
#include "build/write_model.h"
#endif

#include <utility>

ModelCodeMaps ModelCodeMaps::FromModel(const CModelDat& model, StepCodes codes)
{
    ModelCodeMaps m;
    m.m_title = model.m_title;
    while (!m.m_title.empty() && (m.m_title.back() == '\n' || m.m_title.back() == '\r')) m.m_title.pop_back();
    m.m_lengthUnit = model.m_lengthUnit;
    m.m_elementWidth = model.m_elementWidth * model.m_lengthFactor;
    for (int s = 1; s <= model.m_numSeams; ++s)
        m.m_seams.push_back({"", model.m_seamX[s] * model.m_lengthFactor, model.m_seamY[s] * model.m_lengthFactor});
    m.m_stepNames.assign(static_cast<std::size_t>(codes.NumSteps()), std::string());
    for (int k = 0; k < model.m_numMaterials; ++k) {
        const char code = k < 26 ? static_cast<char>('A' + k) : static_cast<char>('a' + k - 26);
        const auto* law = tavisk::laws::LawOfType(model.m_materialType[k]);
        m.m_legend.push_back({code, "material " + std::to_string(k + 1) + " (" + (law ? law->name : "?") + ")"});
    }
    m.m_legend.push_back({'1', "mined out"});
    m.m_codes = std::move(codes);
    return m;
}

#ifdef TAVISK_HAVE_BUILD
ModelCodeMaps ModelCodeMaps::FromBuilt(const tavisk::build::BuiltModel& b)
{
    using namespace tavisk::build;
    const Description& d = b.description;
    ModelCodeMaps m;
    m.m_title = d.title;
    m.m_described = true;
    m.m_lengthUnit = d.units.length;
    m.m_elementWidth = ToUserLength(d, d.element);
    for (const Seam& s : d.seams)
        m.m_seams.push_back({s.name, ToUserLength(d, b.x0 + s.originX), ToUserLength(d, b.y0 + s.originY)});
    for (const Step& step : d.steps) m.m_stepNames.push_back(step.name);
    for (std::size_t k = 0; k < d.materials.size(); ++k)
        m.m_legend.push_back(
            {CodeOf(static_cast<int>(k)), d.materials[k].name + " (" + LawOfType(d.materials[k].type).words + ")"});
    m.m_legend.push_back({'1', "mined out"});
    m.m_codes = CodesOf(b);
    return m;
}
#endif

std::string ModelCodeMaps::NameOf(char code) const
{
    for (const CodeMap::Entry& e : m_legend)
        if (e.code == code) return e.name;
    return {};
}

CodeMap ModelCodeMaps::Map(int seam, int step) const
{
    const SeamPlace& place = m_seams[static_cast<std::size_t>(seam - 1)];
    CodeMap map;
    map.title = m_described ? m_title + " - seam \"" + place.name + "\", step " + std::to_string(step) + " (" +
                                  StepName(step) + ")"
                            : m_title + " - seam " + std::to_string(seam) + ", step " + std::to_string(step);
    map.nx = NX(), map.ny = NY();
    map.originX = place.originX, map.originY = place.originY;
    map.elementWidth = m_elementWidth;
    map.lengthUnit = m_lengthUnit;
    const std::string& all = m_codes.Step(step);
    const std::size_t size = static_cast<std::size_t>(map.nx) * static_cast<std::size_t>(map.ny);
    map.codes = all.substr(static_cast<std::size_t>(seam - 1) * size, size);
    map.legend = m_legend;
    return map;
}

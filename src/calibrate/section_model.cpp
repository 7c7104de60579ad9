#include "calibrate/section_model.h"

#include "build/build_model.h"
#include "build/toml_reader.h"
#include "build/write_model.h"
#include "core/fatal_error.h"
#include "core/material_laws.h"
#include "core/model_dat.h"
#include "core/valid_ranges.h"
#include "results/result_file.h"
#include "run/session.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace tavisk::calibrate {

namespace {

using build::Description;
using build::Material;

[[noreturn]] void Refuse(const std::string& message) { throw FatalError(message + "\n", 1); }

bool IsGob(const Material& m) { return build::LawOfType(m.type).gob; }

int MaterialNamed(const Description& d, const std::string& name, const char* option)
{
    for (std::size_t k = 0; k < d.materials.size(); ++k)
        if (d.materials[k].name == name) return static_cast<int>(k);
    std::string known;
    for (const Material& m : d.materials) known += (known.empty() ? "" : ", ") + m.name;
    Refuse(std::string(option) + ": the description has no material \"" + name + "\" (materials: " + known + ")");
}

int ChooseCoal(const Description& d, const std::string& name)
{
    const int k = name.empty() ? d.seams.front().fill : MaterialNamed(d, name, "--coal");
    const Material& m = d.materials[static_cast<std::size_t>(k)];
    if (IsGob(m))
        Refuse((name.empty() ? "the first seam's fill" : std::string("--coal")) + ": \"" + m.name + "\" is " +
               build::LawOfType(m.type).words + ", not a coal (name the coal with --coal)");
    return k;
}

int ChooseGob(const Description& d, const std::string& name)
{
    if (!name.empty()) {
        const int k = MaterialNamed(d, name, "--gob");
        const Material& m = d.materials[static_cast<std::size_t>(k)];
        if (!IsGob(m)) Refuse("--gob: \"" + m.name + "\" is " + build::LawOfType(m.type).words + ", not a gob");
        return k;
    }
    std::vector<int> gobs;
    for (std::size_t k = 0; k < d.materials.size(); ++k)
        if (IsGob(d.materials[k])) gobs.push_back(static_cast<int>(k));
    if (gobs.size() == 1) return gobs.front();
    if (gobs.empty()) Refuse("the description has no gob material (one with a gob law) to calibrate");
    std::string names;
    for (int k : gobs) names += (names.empty() ? "" : ", ") + d.materials[static_cast<std::size_t>(k)].name;
    Refuse("the description has several gob materials (" + names + "): name one with --gob");
}

void CheckSize(double value, const char* option)
{
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", value);
    if (!(std::isfinite(value) && value > 0))
        Refuse(std::string(option) + ": must be a positive number in the description's length unit, not " +
               shown);
}

// The largest of 1, 2, 2.5 and 5 times a power of ten that is at most `limit`:
// element widths a user reads easily.
double RoundElement(double limit)
{
    const double decade = std::pow(10.0, std::floor(std::log10(limit)));
    for (double f : {5.0, 2.5, 2.0, 1.0})
        if (f * decade <= limit * (1 + 1e-12)) return f * decade;
    return decade;
}

// The curve of a [[gob]] table named `name`, as the builder reads it.
std::optional<build::GobFieldData> FieldGob(const Description& d, const std::string& name)
{
    toml::table root;
    try {
        root = toml::parse_file(d.path);
    } catch (const toml::parse_error&) {
        return std::nullopt; // read once already; a description made in code has no file
    }
    const toml::array* gobs = root.get_as<toml::array>("gob");
    for (std::size_t i = 0; gobs != nullptr && i < gobs->size(); ++i) {
        const toml::table* t = gobs->get(i)->as_table();
        if (t == nullptr || !t->get_as<std::string>("name") || t->get_as<std::string>("name")->get() != name) continue;
        const build::UnitContext units{d.units};
        auto number = [&](const char* key, build::Quantity q) { return build::NumberValue(d.path, *t->get(key), key, q, units); };
        build::GobFieldData f;
        const std::string law = t->get_as<std::string>("law") ? t->get_as<std::string>("law")->get() : "strain-hardening";
        f.type = law == "bilinear" ? 4 : law == "linear" ? 6 : 5;
        f.bulking = number("bulking_factor", build::Quantity::plain);
        f.coverStress = number("depth", build::Quantity::length) * d.stressGradient;
        if (t->contains("poissons_ratio")) f.poissonsRatio = number("poissons_ratio", build::Quantity::plain);
        f.initialModulus = t->contains("initial_modulus")
                               ? number("initial_modulus", build::Quantity::stress)
                               : build::InitialModulusFromFinal(number("final_modulus", build::Quantity::stress),
                                                                (f.bulking - 1) / f.bulking, f.coverStress);
        return f;
    }
    return std::nullopt;
}

} // namespace

Section PlanSection(Description base, const SectionRequest& r, double extent)
{
    CheckSize(r.depth, "--depth");
    CheckSize(r.seamHeight, "--seam-height");
    CheckSize(r.panelWidth, "--panel-width");
    if (r.element != 0) CheckSize(r.element, "--element");
    Section s;
    const double toFile = base.units.lengthToFile;
    s.coal = ChooseCoal(base, r.coal);
    s.gob = ChooseGob(base, r.gob);
    s.depth = r.depth * toFile;
    s.height = r.seamHeight * toFile;
    // The input file holds every length within the element width's range.
    if (const auto range = RangeOfField("m_elementWidth"); range) {
        if (!range->Contains(s.depth))
            Refuse("--depth: the cover depth must be " + range->Describe() + " (in the input file's units)");
        if (r.element != 0 && !range->Contains(r.element * toFile))
            Refuse("--element: the element width must be " + range->Describe() + " (in the input file's units)");
    }
    if (const auto range = RangeOfField("m_seamThickness"); range && !range->Contains(s.height))
        Refuse("--seam-height: the seam height must be " + range->Describe() + " (in the input file's units)");
    s.sigma0 = base.stressGradient * s.depth;

    // Ten elements across the extent to be matched and across the half panel.
    const double halfWidth = r.panelWidth * toFile / 2;
    s.element = r.element != 0 ? r.element * toFile
                               : RoundElement(std::min(extent, halfWidth) / 10 / toFile) * toFile;
    // Counted in doubles first: a tiny element would overflow an int.
    const double across = std::ceil((std::max(1.0, std::round(halfWidth / s.element)) +
                                     std::ceil(5 * extent / s.element)) / 10) * 10;
    constexpr int kMaxColumns = 2000;
    if (!(across <= kMaxColumns)) {
        char count[64];
        std::snprintf(count, sizeof count, across < 1e15 ? "%.0f" : "%.3g", across);
        Refuse("the section would need " + std::string(count) + " elements across (at most " +
               std::to_string(kMaxColumns) + "): give a larger --element" +
               (r.element != 0 ? "" : " (by default a tenth of the smaller of the extent and the half panel width)"));
    }
    s.gobElements = std::max(1, static_cast<int>(std::lround(halfWidth / s.element)));
    const int coal = static_cast<int>(std::ceil(5 * extent / s.element));
    s.numX = (s.gobElements + coal + 9) / 10 * 10;
    s.base = std::move(base);
    s.fieldGob = FieldGob(s.base, s.base.materials[static_cast<std::size_t>(s.gob)].name);
    return s;
}

Material ScaledGob(const Section& s, double factor)
{
    Material m = s.base.materials[static_cast<std::size_t>(s.gob)];
    if (s.fieldGob) {
        build::GobFieldData f = *s.fieldGob;
        f.initialModulus *= factor;
        const build::GobFit fit = build::FitGob(f);
        m.type = fit.type;
        m.values = fit.values;
        return m;
    }
    const build::LawInfo& info = build::LawOfType(m.type);
    const laws::MaterialLaw* law = laws::LawOfType(m.type);
    for (std::size_t v = 0; v < m.values.size(); ++v)
        if (info.kinds[v] == build::ValueKind::stress && law->props[v].used) m.values[v] *= factor;
    return m;
}

Description SectionDescription(const Section& s, double lamination, double gobFactor)
{
    Description d;
    d.path = s.base.path;
    d.title = "Calibration section";
    d.units = s.base.units;
    d.poissonsRatio = s.base.poissonsRatio;
    d.modulus = s.base.modulus;
    d.layerThickness = lamination;
    d.stressGradient = s.base.stressGradient;
    d.materials = s.base.materials;
    d.materials[static_cast<std::size_t>(s.gob)] = ScaledGob(s, gobFactor);
    d.element = s.element;
    d.numX = s.numX;
    d.numY = 10;
    d.symmetry = {true, true, true, true};
    build::Seam seam;
    seam.name = "seam";
    seam.z = -s.depth;
    seam.thickness = s.height;
    seam.fill = s.coal;
    d.seams = {seam};
    d.relaxation = s.base.relaxation;
    d.convergence = s.base.convergence;
    // The section is small: a generous iteration limit costs little and
    // spares the search runs that stop at the model's own limit.
    d.maxIterations = std::max(s.base.maxIterations, 20000);
    // The description's zone rules, on the one seam: a graded rib forms
    // against the gob as it would in the model.
    d.zones = s.base.zones;
    for (build::ZoneRule& z : d.zones) z.seams = {1};

    build::Step step;
    step.name = "panel";
    build::Change change;
    change.name = "panel";
    change.seams = {1};
    const double rib = s.gobElements * s.element;
    auto region = std::make_shared<build::PolygonRegion>(
        std::vector<build::Polygon>{build::RectanglePolygon(0, 0, rib, d.numY * s.element)});
    change.parts.push_back(build::ChangePart{region, s.gob});
    change.area = region;
    step.changes.push_back(std::move(change));
    d.steps = {std::move(step)};
    return d;
}

namespace {

// Collects what the engine tells the user, for the message of a failed run.
class CollectingNotices : public Notices {
public:
    std::string text;
    void MessageBox(const std::string& t) override { text += t; }
    void StandardOutput(const std::string&) override {}
};

// The section's files live in a private temporary folder that is gone when
// the user reads the message: it names the section instead of the path.
std::string WithoutFolder(std::string text, const std::string& folder)
{
    for (auto at = text.find(folder); !folder.empty() && at != std::string::npos; at = text.find(folder, at)) {
        auto end = at + folder.size();
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ':' &&
               text[end] != ',' && text[end] != ')')
            ++end;
        std::string name = text.substr(at + folder.size(), end - at - folder.size());
        if (!name.empty() && name[0] == '/') name.erase(0, 1);
        text.replace(at, end - at, "(calibration section) " + name);
    }
    return text;
}

SectionRun RunSectionIn(const Section& s, double lamination, double gobFactor, const std::string& folder);

} // namespace

SectionRun RunSection(const Section& s, double lamination, double gobFactor, const std::string& folder)
{
    try {
        return RunSectionIn(s, lamination, gobFactor, folder);
    } catch (const FatalError& e) {
        throw FatalError(WithoutFolder(e.Message(), folder), e.Status(), WithoutFolder(e.Detail(), folder));
    }
}

namespace {

SectionRun RunSectionIn(const Section& s, double lamination, double gobFactor, const std::string& folder)
{
    const build::BuiltModel built = build::BuildModel(SectionDescription(s, lamination, gobFactor));
    const std::string input = folder + "/section.inp";
    build::WriteBuiltModel(built, input);

    CModelDat model;
    SilentDisplay display;
    CollectingNotices notices;
    model.m_pDlg = &display;
    model.m_pNotices = &notices;
    int status = ReadAndEchoModel(model, input);
    bool completed = false;
    if (status == 0) status = RunReadModel(model, &completed);
    if (status != 0 || !completed)
        throw FatalError("the calibration section (lamination " + std::to_string(lamination) + ", gob factor " +
                             std::to_string(gobFactor) + ") did not run: " + notices.text,
                         status != 0 ? status : 1);

    const ResultFile file = ResultFile::Open(folder + "/section.f1");
    const ResultStep step = file.ReadStep(1);
    const int column = file.FindColumn("stress");
    const double toFile = 1.0 / model.m_stressFactor; // the result file's stress unit -> the input file's
    SectionRun run;
    run.lamination = lamination;
    run.gobFactor = gobFactor;
    for (int x = 1; x <= s.numX; ++x) {
        const double stress = step.Value(column, x, 1) * toFile;
        (x <= s.gobElements ? run.gobStress : run.coalStress).push_back(stress);
    }
    // The result file's lengths -> the input file's, as for the stresses.
    run.centreClosure = step.Value(file.FindColumn("convergence"), 1, 1) / model.m_lengthFactor;
    run.measures = MeasureAbutment(run.gobStress, run.coalStress, s.element, s.sigma0);
    return run;
}

} // namespace

} // namespace tavisk::calibrate

// ReadDescription: the TOML model description into a Description, every value
// in the input file's units, every error with its file, line, column and key.
#include "build/description.h"
#include "build/field_data.h"
#include "build/generators.h"
#include "core/number_format.h"
#include "build/plan_layers.h"
#include "build/schedule.h"
#include "build/toml_reader.h"

#include "core/fatal_error.h"
#include "core/model_dat.h"
#include "core/valid_ranges.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace tavisk::build {

namespace {

using Q = Quantity;

struct Context {
    std::string file;
    std::string folder;
    UnitContext units;
    Description* d = nullptr;
    std::map<std::string, int> materialIndex;
    std::map<std::string, int> seamIndex;
    // Field-data coals: the core material and its generated rule (seams are
    // filled in once they are read).
    std::vector<ZoneRule> coalRules;
    std::set<int> fieldCoals;
    std::map<int, Where> coalHeightWhere; // where each field-data coal's seam_height is given, by its core
};

// A length unit's size in the input file's length unit.
double LengthUnitToFile(const UnitChoice& u, const std::string& unit)
{
    const double inMetres = unit == "m" ? 1.0 : unit == "ft" ? 0.3048 : 0.0254;
    return u.unitSystem >= 2 ? inMetres : inMetres / 0.0254;
}

std::string Indexed(const std::string& name, std::size_t i) { return name + "[" + std::to_string(i + 1) + "]"; }

// ---- units ---------------------------------------------------------------------------

UnitChoice ReadUnits(const std::string& file, const toml::table& root)
{
    UnitChoice u;
    const toml::node* node = root.get("units");
    if (!node)
        FailAt(file, root.source(), "units", "missing required table [units] (length = \"ft\" or \"m\", stress = "
                                             "\"psi\", \"kPa\", \"MPa\" or \"Pa\")");
    if (!node->is_table()) FailAt(file, node->source(), "units", "expected a table");
    TableReader t(file, *node->as_table(), "units", {"length", "stress"});
    u.length = t.String("length");
    u.stress = t.String("stress");
    if (u.length != "ft" && u.length != "m" && u.length != "in")
        t.Fail("length", "the length unit must be \"ft\", \"m\" or \"in\", found \"" + u.length + "\"");
    if (u.stress != "psi" && u.stress != "kPa" && u.stress != "MPa" && u.stress != "Pa")
        t.Fail("stress", "the stress unit must be \"psi\", \"kPa\", \"MPa\" or \"Pa\", found \"" + u.stress + "\"");
    // Systems 0 and 1 hold inches and psi, 2 and 3 metres and pascals; the
    // system also sets the units of the result files.
    constexpr double kPsiInPa = 6894.757293168361;
    if (u.length == "m") {
        u.unitSystem = u.stress == "Pa" ? 2 : (u.stress == "psi" ? 2 : 3);
        u.lengthToFile = 1.0;
        u.stressToFile = u.stress == "Pa" ? 1.0 : u.stress == "kPa" ? 1e3 : u.stress == "MPa" ? 1e6 : kPsiInPa;
    } else {
        u.unitSystem = u.length == "ft" ? 1 : 0;
        u.lengthToFile = u.length == "ft" ? 12.0 : 1.0;
        u.stressToFile = u.stress == "psi" ? 1.0 : (u.stress == "Pa" ? 1.0 : u.stress == "kPa" ? 1e3 : 1e6) / kPsiInPa;
    }
    return u;
}

// ---- rock mass and materials -----------------------------------------------------------

void ReadRock(Context& c, const TableReader& root)
{
    TableReader t = root.Sub("rock", {"poissons_ratio", "modulus", "lamination", "stress_gradient", "overburden"});
    Description& d = *c.d;
    d.poissonsRatio = t.Number("poissons_ratio", Q::plain, c.units);
    d.modulus = t.Number("modulus", Q::stress, c.units);
    d.layerThickness = t.Number("lamination", Q::length, c.units);
    if (t.Has("stress_gradient") == t.Has("overburden"))
        t.FailSelf("give either stress_gradient (stress per depth) or overburden = { depth = ..., stress = ... }");
    if (t.Has("stress_gradient")) {
        d.stressGradient = t.Number("stress_gradient", Q::gradient, c.units);
    } else {
        TableReader o = t.Sub("overburden", {"depth", "stress"});
        const double depth = o.Number("depth", Q::length, c.units);
        if (!(depth > 0)) o.Fail("depth", "the depth must be positive");
        d.stressGradient = o.Number("stress", Q::stress, c.units) / depth;
    }
    t.CheckField("poissons_ratio", "m_poissonsRatio", d.poissonsRatio);
    t.CheckField("modulus", "m_elasticModulus", d.modulus);
    t.CheckField("lamination", "m_layerThickness", d.layerThickness);
    t.CheckField(t.Has("stress_gradient") ? "stress_gradient" : "overburden", "m_stressGradient", d.stressGradient);
    // Rocks of coal measures: outside these ranges a value is more likely a
    // unit slip than a rock mass, but it is the engineer's to judge.
    constexpr double kPsi = 6894.757293168361;
    const bool metric = c.units.units.unitSystem >= 2;
    const double psiPerFt = d.stressGradient * (metric ? 0.3048 / kPsi : 12.0);
    if (psiPerFt < 0.7 || psiPerFt > 1.5) {
        const std::string key = t.Has("stress_gradient") ? "stress_gradient" : "overburden";
        c.d->warnings.push_back(t.WhereOf(key).Text() + ": the stress gradient " + Fmt(psiPerFt) +
                                " psi/ft lies outside the usual 0.7 to 1.5 psi/ft (" +
                                (metric ? "15.8 to 33.9 kPa/m" : "0.058 to 0.125 psi/in") +
                                ") of overburden: check its value and unit");
    }
    const double psi = d.modulus * (metric ? 1 / kPsi : 1.0);
    if (psi < 0.1e6 || psi > 10e6)
        c.d->warnings.push_back(t.WhereOf("modulus").Text() + ": the rock modulus " + Fmt(psi / 1e6) +
                                " x 10^6 psi" + (metric ? " (" + Fmt(d.modulus / 1e9) + " GPa)" : std::string()) +
                                " lies outside the usual 0.1 to 10 x 10^6 psi" +
                                (metric ? " (0.69 to 69 GPa)" : "") + " of rock masses: check its value and unit");
}

void ReadMaterials(Context& c, const TableReader& root)
{
    const toml::array* list = root.Array("material");
    if (!list) return; // materials may all come from field data ([[coal]], [[gob]])
    if (list->empty()) root.Fail("material", "missing required [[material]] tables (at least one)");
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::node& node = *list->get(i);
        if (!node.is_table()) FailAt(c.file, node.source(), Indexed("material", i), "expected a table");
        // Keys are checked against the law once the law is known.
        TableReader any(c.file, *node.as_table(), Indexed("material", i), {"name", "law"}, /*checkKeys=*/false);
        Material m;
        m.name = any.String("name");
        m.where = any.WhereOf("name");
        const std::string lawName = any.String("law");
        const LawInfo* law = FindLaw(lawName);
        if (!law) {
            std::string known;
            for (const LawInfo& l : Laws()) known += (known.empty() ? "" : ", ") + l.words;
            any.Fail("law", "unknown law \"" + lawName + "\" (laws: " + known + ")");
        }
        m.type = law->type;
        for (auto&& [key, value] : *node.as_table()) {
            const std::string k(key.str());
            if (k == "name" || k == "law") continue;
            if (k.empty() || std::find(law->values.begin(), law->values.end(), k) == law->values.end()) {
                std::string keys;
                for (const std::string& v : law->values)
                    if (!v.empty()) keys += (keys.empty() ? "" : ", ") + v;
                any.Fail(k, "the " + law->words + " law has no value \"" + k + "\" (its values: " + keys + ")");
            }
        }
        for (int v = 0; v < 5; ++v) {
            if (law->kinds[v] == ValueKind::none) continue;
            const Q q = law->kinds[v] == ValueKind::stress ? Q::stress : Q::plain;
            m.values[v] = any.Number(law->values[v], q, c.units);
        }
        if (const std::string bad = tavisk::CheckMaterial(m.type, m.values.data()); !bad.empty())
            any.FailSelf("material \"" + m.name + "\": " + bad + " (in the input file's units)");
        if (c.materialIndex.count(m.name)) any.Fail("name", "the material \"" + m.name + "\" is defined twice");
        if (m.name == "mined") any.Fail("name", "\"mined\" is reserved for mined-out elements");
        c.materialIndex[m.name] = static_cast<int>(c.d->materials.size());
        c.d->materials.push_back(m);
    }
}

// After the materials of field data are made: the codes A-Z, a-z hold 52.
void CheckMaterialCount(const Context& c, const TableReader& root)
{
    if (c.d->materials.empty())
        root.Fail("material", "missing required [[material]] tables (at least one, or [[coal]] and [[gob]] from field data)");
    if (c.d->materials.size() <= static_cast<std::size_t>(kMaxMaterials)) return;
    std::string names;
    for (const Material& m : c.d->materials) names += (names.empty() ? "" : ", ") + m.name;
    root.Fail("material", std::to_string(c.d->materials.size()) +
                              " materials are defined, but an input file holds at most 52: " + names);
}

int MaterialOf(const Context& c, const TableReader& t, const std::string& key, bool minedAllowed)
{
    const std::string name = t.String(key);
    if (minedAllowed && name == "mined") return kMined;
    auto it = c.materialIndex.find(name);
    if (it == c.materialIndex.end()) {
        std::string known;
        for (const Material& m : c.d->materials) known += (known.empty() ? "" : ", ") + m.name;
        t.Fail(key, "unknown material \"" + name + "\" (materials: " + known + (minedAllowed ? ", or mined)" : ")"));
    }
    return it->second;
}

// ---- grid, seams, solver, options ----------------------------------------------------------

void ReadGrid(Context& c, const TableReader& root)
{
    TableReader t = root.Sub("grid", {"element", "extent", "origin", "size", "fit", "symmetry"});
    Description& d = *c.d;
    d.gridWhere = t.WhereSelf();
    d.element = t.Number("element", Q::length, c.units);
    t.CheckField("element", "m_elementWidth", d.element);
    const int ways = int(t.Has("extent")) + int(t.Has("size")) + int(t.Has("fit"));
    if (ways != 1) t.FailSelf("give exactly one of extent = { x = [..], y = [..] }, size = [NX, NY] or fit = { margin = ... }");
    auto roundUp = [](double n) { return static_cast<int>(std::ceil(n / 10.0 - 1e-9)) * 10; };
    // Counted in doubles (and 64 bits) before any int holds them.
    auto tooLarge = [&](double nx, double ny, const char* key) {
        if (nx * ny <= static_cast<double>(ElementGrid::kMaxGridElements)) return;
        char text[200];
        std::snprintf(text, sizeof text, "the grid of %.0f x %.0f elements is too large (at most %lld elements)", nx, ny,
                      ElementGrid::kMaxGridElements);
        t.Fail(key, text);
    };
    if (t.Has("extent")) {
        TableReader e = t.Sub("extent", {"x", "y"});
        auto [x0, x1] = e.Pair("x", Q::length, c.units);
        auto [y0, y1] = e.Pair("y", Q::length, c.units);
        if (!(x1 > x0) || !(y1 > y0)) t.Fail("extent", "the extent must run from a smaller to a larger value");
        d.x0 = x0, d.y0 = y0;
        tooLarge(std::ceil((x1 - x0) / d.element / 10.0 - 1e-9) * 10, std::ceil((y1 - y0) / d.element / 10.0 - 1e-9) * 10,
                 "extent");
        d.numX = roundUp((x1 - x0) / d.element);
        d.numY = roundUp((y1 - y0) / d.element);
    } else if (t.Has("size")) {
        const toml::array* a = t.Array("size");
        if (!a || a->size() != 2 || !a->get(0)->is_integer() || !a->get(1)->is_integer())
            t.Fail("size", "expected [NX, NY], two whole numbers of elements");
        const std::int64_t nx = *a->get(0)->value<std::int64_t>(), ny = *a->get(1)->value<std::int64_t>();
        if (nx > 0 && ny > 0) tooLarge(static_cast<double>(nx), static_cast<double>(ny), "size");
        d.numX = static_cast<int>(nx);
        d.numY = static_cast<int>(ny);
        if (d.numX <= 0 || d.numY <= 0 || d.numX % 10 || d.numY % 10)
            t.Fail("size", "NX and NY must be positive multiples of 10");
        if (t.Has("origin")) std::tie(d.x0, d.y0) = t.Pair("origin", Q::length, c.units);
    } else {
        d.fit = true;
        TableReader f = t.Sub("fit", {"margin"});
        const toml::node* margin = f.Node("margin");
        if (margin != nullptr && margin->value<std::string>() == "auto")
            d.autoMargin = true;
        else
            d.margin = f.Number("margin", Q::length, c.units);
        if (d.margin < 0) f.Fail("margin", "the margin must not be negative");
    }
    const char* edges[4] = {"north", "east", "south", "west"};
    for (const std::string& edge : t.Strings("symmetry")) {
        auto it = std::find_if(std::begin(edges), std::end(edges), [&](const char* e) { return edge == e; });
        if (it == std::end(edges))
            t.Fail("symmetry", "unknown edge \"" + edge + "\" (edges: north, east, south, west)");
        d.symmetry[static_cast<std::size_t>(it - std::begin(edges))] = true;
    }
}

// ---- materials from field data -------------------------------------------------------------

// Adds a made material under its name; `t`/`key` is where the name came from.
int AddMaterial(Context& c, const TableReader& t, const std::string& key, Material m)
{
    if (c.materialIndex.count(m.name)) t.Fail(key, "the material \"" + m.name + "\" is defined twice");
    if (m.name == "mined") t.Fail(key, "\"mined\" is reserved for mined-out elements");
    if (const std::string bad = tavisk::CheckMaterial(m.type, m.values.data()); !bad.empty())
        t.FailSelf("material \"" + m.name + "\" made from the field data: " + bad + " (in the input file's units)");
    const int index = static_cast<int>(c.d->materials.size());
    c.materialIndex[m.name] = index;
    c.d->materials.push_back(std::move(m));
    return index;
}

// The empirical rules hold for field values of real coal measures only: a
// value outside these bounds (in SI) is a typing or unit slip, not a mine.
struct Sensible {
    const char* key;
    Quantity q;
    double low, high; // metres, pascals or plain
    const char* what;
};
constexpr Sensible kSensible[] = {
    {"seam_height", Quantity::length, 0.3, 10, "seam heights of coal pillars"},
    {"strength", Quantity::stress, 0.5e6, 50e6, "in-situ coal strengths"},
    {"modulus", Quantity::stress, 0.1e9, 50e9, "coal moduli"},
    {"bulking_factor", Quantity::plain, 1.02, 2.0, "bulking factors of caved rock"},
    {"depth", Quantity::length, 10, 3000, "cover depths"},
};

double Sensibly(const Context& c, const TableReader& t, const std::string& key)
{
    const Sensible* s = std::find_if(std::begin(kSensible), std::end(kSensible), [&](const Sensible& k) { return key == k.key; });
    const double v = t.Number(key, s->q, c.units);
    const bool metric = c.units.units.unitSystem >= 2;
    const double toSI = s->q == Quantity::length ? (metric ? 1.0 : 0.0254)
                        : s->q == Quantity::stress ? (metric ? 1.0 : 6894.757293168361)
                                                    : 1.0;
    if (v * toSI >= s->low && v * toSI <= s->high) return v;
    const double toUser = 1 / (toSI * c.units.Factor(s->q));
    const std::string unit = s->q == Quantity::length ? c.units.units.length
                             : s->q == Quantity::stress ? c.units.units.stress
                                                        : std::string();
    char text[160];
    std::snprintf(text, sizeof text, "%g lies outside the %s the rules hold for, %g to %g%s%s", v / c.units.Factor(s->q),
                  s->what, s->low * toUser, s->high * toUser, unit.empty() ? "" : " ", unit.c_str());
    t.Fail(key, text);
}

// A plain number in [lo, hi]; required when there is no fallback.
double Fraction(const Context& c, const TableReader& t, const std::string& key, std::optional<double> fallback, double lo,
                double hi)
{
    const double v = fallback ? t.Number(key, Quantity::plain, c.units, *fallback) : t.Number(key, Quantity::plain, c.units);
    if (!(v >= lo && v <= hi)) {
        char text[96];
        std::snprintf(text, sizeof text, "must lie in [%g, %g], found %g", lo, hi, v);
        t.Fail(key, text);
    }
    return v;
}

CoalFieldData ReadCoalData(const Context& c, const TableReader& t)
{
    CoalFieldData f;
    f.strength = Sensibly(c, t, "strength");
    f.seamHeight = Sensibly(c, t, "seam_height");
    f.modulus = Sensibly(c, t, "modulus");
    const std::string post = t.String("post_peak");
    if (post != "strain-softening" && post != "elastic-plastic")
        t.Fail("post_peak", "the post-peak behaviour must be \"strain-softening\" or \"elastic-plastic\", found \"" + post + "\"");
    f.softening = post == "strain-softening";
    if (f.softening) {
        f.residual = Fraction(c, t, "residual", std::nullopt, 0, 1);
        f.residualStrainRatio = t.Number("residual_strain_ratio", Quantity::plain, c.units);
        if (!(f.residualStrainRatio > 1)) t.Fail("residual_strain_ratio", "the residual strain must lie beyond the peak strain (a ratio above 1)");
    } else {
        f.plasticModulus = t.Number("plastic_modulus", Quantity::stress, c.units, 0.0);
    }
    f.coreModulusGiven = t.Has("core_plastic_modulus");
    f.corePlasticModulus = t.Number("core_plastic_modulus", Quantity::stress, c.units, 0.0);
    if (f.corePlasticModulus < 0)
        t.Fail("core_plastic_modulus", "the confined core does not soften: give 0 (elastic-plastic) or a positive hardening modulus");
    for (const char* k : {"residual", "residual_strain_ratio"})
        if (!f.softening && t.Has(k)) t.Fail(k, "an elastic-plastic coal has no residual: give plastic_modulus");
    if (f.softening && t.Has("plastic_modulus")) t.Fail("plastic_modulus", "a strain-softening coal has no plastic modulus");
    f.coreLimit = t.Number("core_limit", Quantity::stress, c.units, 0.0);
    if (t.Has("core_limit") && !(f.coreLimit > 0)) t.Fail("core_limit", "the core limit must be positive");
    if (t.Has("corner_confinement")) f.cornerConfinement = Fraction(c, t, "corner_confinement", std::nullopt, 0, 1);
    if (t.Has("corner_confinement") && !(f.cornerConfinement > 0))
        t.Fail("corner_confinement", "give a share above 0, or leave the key out for the corner's area mean");
    f.maxRings = t.Integer("rings", 0);
    if (t.Has("rings") && f.maxRings < 1) t.Fail("rings", "give at least one ring");
    f.poissonsRatio = t.Number("poissons_ratio", Quantity::plain, c.units, 0.3);
    return f;
}

// [[coal]]: graded rib rings, a corner and the core made from field values,
// with the zone rule that places them after every step.
void ReadFieldCoals(Context& c, const TableReader& root)
{
    const toml::array* list = root.Array("coal");
    if (!list) return;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::node& node = *list->get(i);
        if (!node.is_table()) FailAt(c.file, node.source(), Indexed("coal", i), "expected a table");
        TableReader t(c.file, *node.as_table(), Indexed("coal", i),
                      {"name", "strength", "seam_height", "modulus", "post_peak", "residual", "residual_strain_ratio",
                       "plastic_modulus", "core_plastic_modulus", "core_limit", "corner_confinement", "rings", "poissons_ratio", "neighbours"});
        const std::string name = t.String("name");
        const CoalFieldData f = ReadCoalData(c, t);
        const GradedCoal g = GradeCoal(f, c.d->element);
        auto make = [&](const std::string& n, const CoalLaw& law) {
            return AddMaterial(c, t, "name", Material{n, law.type, law.values, t.WhereOf("name")});
        };
        ZoneRule z;
        z.where = t.WhereSelf();
        z.coal = make(name, g.core);
        for (std::size_t r = 0; r < g.rings.size(); ++r) z.rings.push_back(make(name + " ring " + std::to_string(r + 1), g.rings[r]));
        z.corner = make(name + " corner", g.Corner());
        z.diagonals.push_back(z.corner);
        for (std::size_t r = 1; r < g.diagonals.size(); ++r)
            z.diagonals.push_back(make(name + " ring " + std::to_string(r + 1) + " diagonal", g.diagonals[r]));
        const int n = t.Integer("neighbours", 8);
        if (n != 4 && n != 8) t.Fail("neighbours", "neighbours must be 4 or 8");
        z.eightNeighbours = n == 8;
        c.fieldCoals.insert(z.coal);
        c.coalHeightWhere[z.coal] = t.WhereOf("seam_height");
        c.d->fieldCoals.push_back({z.coal, f});
        c.coalRules.push_back(z);
        const double toUser = 1 / c.units.Factor(Quantity::stress);
        auto peaks = [&](const std::vector<CoalLaw>& laws) {
            std::string text;
            for (const CoalLaw& l : laws) text += (text.empty() ? "" : ", ") + Fmt(l.Peak() * toUser);
            return text;
        };
        int softening = 0;
        for (const CoalLaw& l : g.rings) softening += l.type == 2;
        const std::string post = f.softening ? std::to_string(softening) + " rib ring(s) strain-softening, the rest keeping its peak"
                                             : "elastic-plastic";
        c.d->fieldNotes.push_back("coal \"" + name + "\" from field data: " + std::to_string(g.rings.size()) +
                                  " rib ring(s) of peak stress " + peaks(g.rings) + ", their diagonals " + peaks(g.diagonals) +
                                  ", core " + Fmt(g.core.Peak() * toUser) + " " + c.units.units.stress + " (" + post +
                                  "; core plastic modulus " + Fmt(g.core.values[2] * toUser) +
                                  "; peak strain = peak stress / " + Fmt(f.modulus * toUser) + ")");
    }
}

GobFieldData ReadGobData(const Context& c, const TableReader& t)
{
    GobFieldData f;
    const std::string law = t.String("law", "strain-hardening");
    if (law == "strain-hardening") f.type = 5;
    else if (law == "bilinear") f.type = 4;
    else if (law == "linear") f.type = 6;
    else t.Fail("law", "the gob law must be \"strain-hardening\", \"bilinear\" or \"linear\", found \"" + law + "\"");
    f.bulking = Sensibly(c, t, "bulking_factor");
    const double depth = Sensibly(c, t, "depth");
    f.coverStress = depth * c.d->stressGradient;
    f.poissonsRatio = t.Number("poissons_ratio", Quantity::plain, c.units, 0.25);
    if (t.Has("initial_modulus") == t.Has("final_modulus"))
        t.FailSelf("give either initial_modulus (E0 of the gob curve) or final_modulus (its tangent modulus at the cover stress)");
    const double em = (f.bulking - 1) / f.bulking;
    if (t.Has("initial_modulus")) {
        f.initialModulus = t.Number("initial_modulus", Quantity::stress, c.units);
        if (!(f.initialModulus > 0)) t.Fail("initial_modulus", "the initial modulus must be positive");
    } else {
        const double ef = t.Number("final_modulus", Quantity::stress, c.units);
        f.initialModulus = InitialModulusFromFinal(ef, em, f.coverStress);
        if (!(f.initialModulus > 0))
            t.Fail("final_modulus", "no gob curve of bulking factor " + Fmt(f.bulking) + " has a tangent modulus as low as " +
                                        Fmt(ef / c.units.Factor(Quantity::stress)) + " " + c.units.units.stress +
                                        " at the cover stress; the least is 4 x cover stress / ((b - 1) / b) = " +
                                        Fmt(4 * f.coverStress / em / c.units.Factor(Quantity::stress)));
    }
    return f;
}

std::string FitText(const GobFit& fit)
{
    char text[200];
    std::snprintf(text, sizeof text, "max relative stress error %.2f %%, rms %.2f %% over %d points up to gob strain %.4g",
                  100 * fit.maxError, 100 * fit.rmsError, kGobSamples, fit.coverStrain);
    return text;
}

// [[gob]]: a gob law fitted to the hyperbolic gob curve of the field values.
void ReadFieldGobs(Context& c, const TableReader& root)
{
    const toml::array* list = root.Array("gob");
    if (!list) return;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::node& node = *list->get(i);
        if (!node.is_table()) FailAt(c.file, node.source(), Indexed("gob", i), "expected a table");
        TableReader t(c.file, *node.as_table(), Indexed("gob", i),
                      {"name", "law", "bulking_factor", "initial_modulus", "final_modulus", "depth", "max_fit_error",
                       "poissons_ratio"});
        const std::string name = t.String("name");
        const GobFieldData f = ReadGobData(c, t);
        const double tolerance = Fraction(c, t, "max_fit_error", 0.1, 1e-6, 1);
        const GobFit fit = FitGob(f);
        const std::string lawWords = LawOfType(f.type).words;
        if (!(fit.maxError <= tolerance))
            t.FailSelf("the " + lawWords + " law cannot match the gob curve within max_fit_error = " + Fmt(tolerance) +
                       ": the best fit reached has " + FitText(fit) + " (try another law, or allow a larger max_fit_error)");
        AddMaterial(c, t, "name", Material{name, f.type, fit.values, t.WhereOf("name")});
        const double toUser = 1 / c.units.Factor(Quantity::stress);
        c.d->fieldNotes.push_back("gob \"" + name + "\" fitted as " + lawWords + " to the gob curve E0 = " +
                                  Fmt(fit.e0 * toUser) + " " + c.units.units.stress + ", eps_m = " + Fmt(fit.maxStrain) +
                                  ", gob height factor " + Fmt(fit.heightFactor) + ", cover stress " +
                                  Fmt(f.coverStress * toUser) + " " + c.units.units.stress + ": " + FitText(fit));
    }
}

std::string Resolve(const Context& c, const std::string& path)
{
    return std::filesystem::path(path).is_absolute() ? path : c.folder + path;
}

// A seam's height raster and its classes: upper edges, or a width.
void ReadHeightGrid(const Context& c, const TableReader& t, Seam& s)
{
    if (!t.Has("height_grid")) {
        for (const char* k : {"height_classes", "height_class_width", "height_unit"})
            if (t.Has(k)) t.Fail(k, "height classes need a height_grid");
        return;
    }
    s.heightGrid = Resolve(c, t.String("height_grid"));
    s.heightWhere = t.WhereOf("height_grid");
    // The raster's heights are in its own unit, by default the description's.
    s.heightUnit = t.String("height_unit", c.units.units.length);
    if (s.heightUnit != "ft" && s.heightUnit != "m" && s.heightUnit != "in")
        t.Fail("height_unit", "the height unit must be \"ft\", \"m\" or \"in\", found \"" + s.heightUnit + "\"");
    s.heightToFile = LengthUnitToFile(c.units.units, s.heightUnit);
    if (t.Has("height_classes") && t.Has("height_class_width"))
        t.FailSelf("give either height_classes (class edges) or height_class_width, not both");
    if (t.Has("height_classes")) {
        const toml::array* a = t.Array("height_classes");
        if (!a || a->empty()) t.Fail("height_classes", "expected a list of class edges (heights)");
        for (const toml::node& n : *a) {
            const double e = NumberValue(c.file, n, t.KeyPath("height_classes"), Q::length, c.units);
            if (!(e > 0) || (!s.heightEdges.empty() && !(e > s.heightEdges.back())))
                t.Fail("height_classes", "the class edges must be positive and rising");
            s.heightEdges.push_back(e);
        }
    }
    if (t.Has("height_class_width")) {
        s.heightClassWidth = t.Number("height_class_width", Q::length, c.units);
        if (!(s.heightClassWidth > 0)) t.Fail("height_class_width", "the class width must be positive");
    }
}

void ReadSeams(Context& c, const TableReader& root)
{
    const toml::array* list = root.Array("seam");
    if (!list || list->empty()) root.Fail("seam", "missing required [[seam]] tables (at least one)");
    if (list->size() > static_cast<std::size_t>(kMaxSeams))
        root.Fail("seam", "at most 10 seams, found " + std::to_string(list->size()));
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::node& node = *list->get(i);
        if (!node.is_table()) FailAt(c.file, node.source(), Indexed("seam", i), "expected a table");
        TableReader t(c.file, *node.as_table(), Indexed("seam", i),
                      {"name", "depth", "elevation", "thickness", "origin", "fill", "height_grid", "height_classes",
                       "height_class_width", "height_unit"});
        Seam s;
        s.name = t.String("name");
        s.where = t.WhereOf("name");
        if (t.Has("depth") == t.Has("elevation")) t.FailSelf("give either depth or elevation (negative below the surface)");
        s.z = t.Has("depth") ? -t.Number("depth", Q::length, c.units) : t.Number("elevation", Q::length, c.units);
        if (!(s.z < 0)) t.Fail(t.Has("depth") ? "depth" : "elevation", "the seam must lie below the ground surface");
        t.CheckField(t.Has("depth") ? "depth" : "elevation", "m_seamZ", s.z);
        s.thickness = t.Number("thickness", Q::length, c.units);
        t.CheckField("thickness", "m_seamThickness", s.thickness);
        if (t.Has("origin")) std::tie(s.originX, s.originY) = t.Pair("origin", Q::length, c.units);
        s.fill = MaterialOf(c, t, "fill", false);
        if (c.seamIndex.count(s.name)) t.Fail("name", "the seam \"" + s.name + "\" is defined twice");
        for (const Seam& other : c.d->seams)
            if (other.z == s.z)
                t.Fail(t.Has("depth") ? "depth" : "elevation",
                       "seams \"" + other.name + "\" and \"" + s.name + "\" lie at the same depth");
        ReadHeightGrid(c, t, s);
        c.seamIndex[s.name] = static_cast<int>(c.d->seams.size()) + 1;
        c.d->seams.push_back(s);
    }
}

void ReadSolver(Context& c, const TableReader& root)
{
    if (!root.Has("solver")) return;
    TableReader t = root.Sub("solver", {"relaxation", "convergence", "max_iterations"});
    Description& d = *c.d;
    d.relaxation = t.Number("relaxation", Q::plain, c.units, d.relaxation);
    d.convergence = t.Number("convergence", Q::plain, c.units, d.convergence);
    d.maxIterations = t.Integer("max_iterations", d.maxIterations);
    t.CheckField("relaxation", "m_relaxFactor", d.relaxation);
    t.CheckField("convergence", "m_convergence", d.convergence);
    t.CheckField("max_iterations", "m_maxIterations", d.maxIterations);
}

std::vector<int> SeamsOf(const Context& c, const TableReader& t, const std::string& key)
{
    std::vector<int> out;
    for (const std::string& name : t.Strings(key)) {
        auto it = c.seamIndex.find(name);
        if (it == c.seamIndex.end()) t.Fail(key, "unknown seam \"" + name + "\"");
        out.push_back(it->second);
    }
    if (out.empty())
        for (std::size_t s = 1; s <= c.d->seams.size(); ++s) out.push_back(static_cast<int>(s));
    return out;
}

void ReadOptions(Context& c, const TableReader& root)
{
    if (!root.Has("options")) return;
    TableReader t = root.Sub("options", {"surface_effects", "safety_factors", "energy", "remote_strains",
                                         "roof_stresses", "off_seam", "fault", "topography", "abutment_check"});
    Description& d = *c.d;
    d.surfaceEffects = t.Bool("surface_effects", false);
    d.safetyFactors = t.Bool("safety_factors", false);
    d.energy = t.Bool("energy", false);
    d.remoteStrains = t.Bool("remote_strains", false);
    d.roofStresses = t.Bool("roof_stresses", false);
    d.abutmentCheck = t.Bool("abutment_check", d.abutmentCheck);
    if (t.Has("off_seam")) {
        TableReader o = t.Sub("off_seam", {"elevations", "block", "size", "origin"});
        OffSeamPlanes p;
        const toml::array* z = o.Array("elevations");
        if (!z || z->empty()) o.Fail("elevations", "missing required list of plane elevations");
        for (const toml::node& n : *z) p.elevations.push_back(NumberValue(c.file, n, o.KeyPath("elevations"), Q::length, c.units));
        p.block = o.Number("block", Q::length, c.units);
        o.CheckField("block", "m_offSeamBlockWidth", p.block);
        const toml::array* size = o.Array("size");
        if (!size || size->size() != 2 || !size->get(0)->is_integer() || !size->get(1)->is_integer())
            o.Fail("size", "expected [NX, NY], two whole numbers of blocks");
        p.numX = static_cast<int>(*size->get(0)->value<std::int64_t>());
        p.numY = static_cast<int>(*size->get(1)->value<std::int64_t>());
        if (p.numX <= 0 || p.numY <= 0) o.Fail("size", "the numbers of blocks must be positive");
        if (o.Has("origin")) std::tie(p.x, p.y) = o.Pair("origin", Q::length, c.units);
        for (std::size_t i = 0; i < p.elevations.size(); ++i)
            for (const Seam& s : d.seams)
                if (p.elevations[i] == s.z)
                    o.Fail("elevations", "an off-seam plane lies at the elevation of seam \"" + s.name + "\"");
        d.offSeam = p;
    }
    if (t.Has("fault")) {
        TableReader f = t.Sub("fault", {"from", "to"});
        FaultDef fault;
        fault.where = f.WhereSelf();
        std::tie(fault.from.x, fault.from.y) = f.Pair("from", Q::length, c.units);
        std::tie(fault.to.x, fault.to.y) = f.Pair("to", Q::length, c.units);
        if (fault.from.x != fault.to.x && fault.from.y != fault.to.y)
            f.FailSelf("the fault must run parallel to the X or the Y axis");
        if (fault.from.x == fault.to.x && fault.from.y == fault.to.y) f.FailSelf("the fault has no length");
        d.fault = fault;
    }
    if (t.Has("topography")) {
        TableReader o = t.Sub("topography", {"dem", "block", "size", "origin", "reference", "dem_unit", "seam_elevation"});
        TopographyDef topo;
        topo.where = o.WhereSelf();
        topo.dem = Resolve(c, o.String("dem"));
        if (o.Has("seam_elevation")) {
            if (o.Has("reference"))
                o.Fail("reference", "with seam_elevation the cover is surface - seam at each block: reference does not apply");
            topo.seamElevation = Resolve(c, o.String("seam_elevation"));
        }
        topo.block = o.Number("block", Q::length, c.units);
        if (!(topo.block > 0)) o.Fail("block", "the block width must be positive");
        const toml::array* size = o.Array("size");
        if (!size || size->size() != 2 || !size->get(0)->is_integer() || !size->get(1)->is_integer())
            o.Fail("size", "expected [NX, NY], two whole numbers of blocks");
        topo.numX = static_cast<int>(*size->get(0)->value<std::int64_t>());
        topo.numY = static_cast<int>(*size->get(1)->value<std::int64_t>());
        if (topo.numX <= 0 || topo.numY <= 0) o.Fail("size", "the numbers of blocks must be positive");
        if (o.Has("origin")) std::tie(topo.x, topo.y) = o.Pair("origin", Q::length, c.units);
        topo.datum = o.Number("reference", Q::plain, c.units, 0.0); // in the DEM's own unit
        const std::string unit = o.String("dem_unit", c.units.units.length);
        if (unit != "ft" && unit != "m" && unit != "in") o.Fail("dem_unit", "the DEM unit must be \"ft\", \"m\" or \"in\"");
        topo.demToFile = LengthUnitToFile(c.units.units, unit);
        d.topography = topo;
    }
}

// ---- zone rules ------------------------------------------------------------------------

void ReadZones(Context& c, const TableReader& root)
{
    // The rules of field-data coals first, on every seam (a rule changes
    // only its own coal).
    for (ZoneRule z : c.coalRules) {
        for (std::size_t s = 1; s <= c.d->seams.size(); ++s) z.seams.push_back(static_cast<int>(s));
        c.d->zones.push_back(z);
    }
    c.d->fieldData = !c.d->fieldNotes.empty();
    const toml::array* list = root.Array("zone");
    if (!list) return;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::node& node = *list->get(i);
        if (!node.is_table()) FailAt(c.file, node.source(), Indexed("zone", i), "expected a table");
        TableReader t(c.file, *node.as_table(), Indexed("zone", i),
                      {"seams", "coal", "rings", "core", "corner", "neighbours", "openings"});
        ZoneRule z;
        z.where = t.WhereSelf();
        z.seams = SeamsOf(c, t, "seams");
        if (t.Has("coal")) z.coal = MaterialOf(c, t, "coal", false);
        else {
            z.coal = c.d->seams[static_cast<std::size_t>(z.seams[0] - 1)].fill;
            for (int s : z.seams)
                if (c.d->seams[static_cast<std::size_t>(s - 1)].fill != z.coal)
                    t.FailSelf("the seams of this rule have different fill materials: name the coal it applies to");
        }
        const toml::array* rings = t.Array("rings");
        if (!rings || rings->empty()) t.Fail("rings", "missing required list of ring materials (ring 1 first)");
        for (const toml::node& r : *rings) {
            if (!r.is_string()) FailAt(c.file, r.source(), t.KeyPath("rings"), "expected a material name");
            auto it = c.materialIndex.find(*r.value<std::string>());
            if (it == c.materialIndex.end())
                FailAt(c.file, r.source(), t.KeyPath("rings"), "unknown material \"" + *r.value<std::string>() + "\"");
            z.rings.push_back(it->second);
        }
        if (c.fieldCoals.count(z.coal))
            t.FailSelf("the coal \"" + c.d->materials[static_cast<std::size_t>(z.coal)].name +
                       "\" comes from field data, which places its own rib rings: name another coal");
        if (t.Has("core")) z.core = MaterialOf(c, t, "core", false);
        if (t.Has("corner")) z.corner = MaterialOf(c, t, "corner", false);
        const int n = t.Integer("neighbours", 8);
        if (n != 4 && n != 8) t.Fail("neighbours", "neighbours must be 4 or 8");
        z.eightNeighbours = n == 8;
        if (t.Has("openings")) {
            z.minedIsOpening = z.gobIsOpening = false;
            for (const std::string& o : t.Strings("openings")) {
                if (o == "mined") z.minedIsOpening = true;
                else if (o == "gob") z.gobIsOpening = true;
                else t.Fail("openings", "unknown opening \"" + o + "\" (openings: mined, gob)");
            }
        }
        c.d->zones.push_back(z);
    }
}

// ---- steps and their geometry --------------------------------------------------------------

Polygon PolygonOf(const Context& c, const TableReader& t, const std::string& key)
{
    const toml::array* a = t.Array(key);
    if (!a || a->size() < 3) t.Fail(key, "a polygon needs at least three points [x, y]");
    Ring ring;
    for (const toml::node& n : *a) {
        const toml::array* p = n.as_array();
        if (!p || p->size() != 2) FailAt(c.file, n.source(), t.KeyPath(key), "expected a point [x, y]");
        ring.push_back(Point{NumberValue(c.file, *p->get(0), t.KeyPath(key), Q::length, c.units),
                             NumberValue(c.file, *p->get(1), t.KeyPath(key), Q::length, c.units)});
    }
    return Polygon{{ring}};
}

Polygon RectangleOf(const Context& c, const TableReader& t, const std::string& key)
{
    TableReader r = t.Sub(key, {"x", "y"});
    auto [x0, x1] = r.Pair("x", Q::length, c.units);
    auto [y0, y1] = r.Pair("y", Q::length, c.units);
    if (!(x1 > x0) || !(y1 > y0)) t.Fail(key, "a rectangle runs from a smaller to a larger x and y");
    return RectanglePolygon(x0, y0, x1, y1);
}

// An area given as a rectangle { x = [..], y = [..] } or a polygon [[x, y], ...].
RegionPtr AreaOf(const Context& c, const TableReader& t, const std::string& key)
{
    const toml::node* n = t.Node(key);
    if (!n) t.Fail(key, "missing required area: a rectangle { x = [x0, x1], y = [y0, y1] } or a polygon [[x, y], ...]");
    if (n->is_table()) return std::make_shared<PolygonRegion>(std::vector<Polygon>{RectangleOf(c, t, key)});
    return std::make_shared<PolygonRegion>(std::vector<Polygon>{PolygonOf(c, t, key)});
}

// A DXF file that declares drawing units other than the description's would
// be read at the wrong scale; transform.scale says the engineer has seen to
// it.  Unitless drawings (no $INSUNITS, or 0) are taken as they are.
void CheckDrawingUnits(const Context& c, const TableReader& l, const std::string& file)
{
    const int units = DxfDrawingUnits(file);
    if (units <= 0) return;
    const std::string own = c.units.units.length;
    const int ownCode = own == "in" ? 1 : own == "ft" ? 2 : 6;
    if (units == ownCode) return;
    if (l.Has("transform") && l.Sub("transform", {"offset", "rotation", "scale"}).Has("scale")) return;
    const double metres = DxfUnitInMetres(units), ownMetres = own == "in" ? 0.0254 : own == "ft" ? 0.3048 : 1.0;
    char scale[48];
    std::snprintf(scale, sizeof scale, "%.9g", metres / ownMetres);
    l.FailSelf(file + " is drawn in " + DxfUnitName(units) + " ($INSUNITS = " + std::to_string(units) +
               "), the description in " + own + ": give transform = { scale = " +
               (metres > 0 ? std::string(scale) : std::string("...")) + " } to take its coordinates into " + own);
}

void ReadLayer(const Context& c, const TableReader& t, Change& change, int target)
{
    TableReader l = t.Sub("layer", {"file", "layer", "where", "width", "transform"});
    const std::string file = Resolve(c, l.String("file"));
    const std::string name = l.String("layer", "");
    PlanReadOptions options;
    options.filter = l.String("where", "");
    Transform tr;
    if (l.Has("transform")) {
        TableReader x = l.Sub("transform", {"offset", "rotation", "scale"});
        if (x.Has("offset")) std::tie(tr.offsetX, tr.offsetY) = x.Pair("offset", Q::length, c.units);
        tr.rotationDeg = x.Number("rotation", Q::plain, c.units, 0.0);
        tr.scale = x.Number("scale", Q::plain, c.units, 1.0);
        if (!(tr.scale > 0)) x.Fail("scale", "the scale must be positive");
    }
    // Plan coordinates are in the description's length unit: the transform's
    // scale takes other units; the result is converted to file units here.
    const double f = c.units.Factor(Q::length);
    Transform toFile{tr.offsetX, tr.offsetY, tr.rotationDeg, tr.scale * f};
    CheckDrawingUnits(c, l, file);
    // Arcs to within element/16 (see PlanReadOptions), ends that meet within
    // element/1000 close a polyline.
    options.arcGap = c.d->element / toFile.scale;
    options.closeWithin = c.d->element / 1000;
    PlanFeatures features = ReadPlanLayer(file, name, toFile, options, l.WhereSelf().Text());
    for (const PlanFeatures::Closed& closed : features.closed)
        c.d->warnings.push_back(l.WhereSelf().Text() + ": layer \"" + name + "\" " + closed.feature +
                                " is a polyline whose ends lie " +
                                Fmt(closed.gap / f) + " " + c.units.units.length +
                                " apart, within element/1000: it was closed into an area");
    std::vector<RegionPtr> parts;
    if (!features.areas.empty()) parts.push_back(std::make_shared<PolygonRegion>(std::move(features.areas)));
    if (!features.lines.empty()) {
        if (!l.Has("width")) {
            const Ring& line = features.lines[0];
            const double gap = std::hypot(line.back().x - line.front().x, line.back().y - line.front().y);
            // Ends close together: an outline drawn open, not an entry.
            const std::string outline =
                line.size() >= 4 && gap < 10 * c.d->element
                    ? " (its ends lie " + Fmt(gap / f) + " " + c.units.units.length +
                          " apart: if it outlines an area, close it in the plan; width would mine a band along it)"
                    : std::string();
            l.FailSelf("layer \"" + name + "\" " + features.lineFeatures[0] +
                       " is an open line" + outline + ": give width = ... to buffer the lines of this layer");
        }
        const double width = l.Number("width", Q::length, c.units);
        if (!(width > 0)) l.Fail("width", "the width must be positive");
        change.centreLines = features.lines;
        auto lines = std::make_shared<BufferedLines>(std::move(features.lines), width);
        const Box box = lines->Bounds();
        change.area = std::make_shared<PolygonRegion>(
            std::vector<Polygon>{RectanglePolygon(box.minX, box.minY, box.maxX, box.maxY)});
        parts.push_back(lines);
        change.entryWidth = width;
    }
    if (parts.empty()) l.FailSelf("layer \"" + name + "\" of " + file + " has no areas or lines");
    auto region = parts.size() == 1 ? parts[0] : std::make_shared<UnionRegion>(parts);
    change.parts.push_back(ChangePart{region, target});
}

void ReadEntries(const Context& c, const TableReader& t, Change& change)
{
    TableReader e = t.Sub("entries", {"area", "entry_width", "crosscut_width", "pillar_length", "pillar_width",
                                      "angle", "origin"});
    EntriesLayout s;
    s.area = AreaOf(c, e, "area");
    s.entryWidth = e.Number("entry_width", Q::length, c.units);
    s.crosscutWidth = e.Number("crosscut_width", Q::length, c.units, s.entryWidth);
    s.pillarLength = e.Number("pillar_length", Q::length, c.units);
    s.pillarWidth = e.Number("pillar_width", Q::length, c.units);
    s.angleDeg = e.Number("angle", Q::plain, c.units, 0.0);
    if (!(s.entryWidth > 0)) e.Fail("entry_width", "the entry width must be positive");
    if (!(s.crosscutWidth >= 0)) e.Fail("crosscut_width", "the crosscut width must not be negative");
    if (!(s.pillarWidth > s.entryWidth)) e.Fail("pillar_width", "the entry centres must lie further apart than the entry width");
    if (!(s.pillarLength > s.crosscutWidth))
        e.Fail("pillar_length", "the crosscut centres must lie further apart than the crosscut width");
    const Box b = s.area->Bounds();
    s.origin = Point{b.minX + s.crosscutWidth / 2, b.minY + s.entryWidth / 2};
    if (e.Has("origin")) std::tie(s.origin.x, s.origin.y) = e.Pair("origin", Q::length, c.units);
    MakeEntries(s, change);
}

bool FaceAhead(const LongwallLayout& s)
{
    const double sign = (s.direction == "east" || s.direction == "north") ? 1.0 : -1.0;
    return sign * (s.face - s.start) > 0;
}

// A longwall panel; without its face when a schedule gives the faces.
LongwallLayout ReadLongwallLayout(const Context& c, const TableReader& l, bool withFace)
{
    LongwallLayout s;
    s.start = l.Number("start", Q::length, c.units);
    if (!withFace && l.Has("face")) l.Fail("face", "the schedule gives the face of this panel at every step");
    s.face = withFace ? l.Number("face", Q::length, c.units) : s.start;
    std::tie(s.across0, s.across1) = l.Pair("across", Q::length, c.units);
    s.direction = l.String("direction", "east");
    if (s.direction != "east" && s.direction != "west" && s.direction != "north" && s.direction != "south")
        l.Fail("direction", "the direction must be east, west, north or south");
    s.gob = MaterialOf(c, l, "gob", false);
    s.gobBehind = l.Number("gob_behind", Q::length, c.units, 0.0);
    if (s.gobBehind < 0) l.Fail("gob_behind", "the distance must not be negative");
    if (withFace && !FaceAhead(s)) l.Fail("face", "the face must lie ahead of the start in the direction of advance");
    if (s.across0 == s.across1) l.Fail("across", "the panel has no width");
    return s;
}

void ReadLongwall(const Context& c, const TableReader& t, Change& change)
{
    TableReader l = t.Sub("longwall", {"start", "face", "across", "direction", "gob", "gob_behind"});
    MakeLongwall(ReadLongwallLayout(c, l, true), change);
}

constexpr std::initializer_list<const char*> kChangeKeys = {"seams", "to", "name", "area", "rectangle", "polygon",
                                                           "layer", "entries", "longwall"};

// Without an `area` key, the extraction ratio's area is the union of the parts.
void FinishArea(Change& change)
{
    if (change.area) return;
    std::vector<RegionPtr> parts;
    for (const ChangePart& p : change.parts) parts.push_back(p.region);
    change.area = parts.size() == 1 ? parts[0] : std::make_shared<UnionRegion>(parts);
}

// One change: its geometry, what it becomes, the seams and its name.
Change ReadChange(const Context& c, const TableReader& ct)
{
    Change change;
    change.where = ct.WhereSelf();
    change.name = ct.String("name", "");
    change.seams = SeamsOf(c, ct, "seams");
    const char* sources[] = {"rectangle", "polygon", "layer", "entries", "longwall"};
    int given = 0;
    for (const char* s : sources)
        if (ct.Has(s)) {
            ++given;
            change.where = ct.WhereOf(s); // messages point at the geometry
        }
    if (given != 1) ct.FailSelf("give exactly one geometry: rectangle, polygon, layer, entries or longwall");
    const int target = ct.Has("to") ? MaterialOf(c, ct, "to", true) : kMined;
    if (ct.Has("longwall") && ct.Has("to")) ct.Fail("to", "a longwall makes its own face and gob: no \"to\"");
    if (ct.Has("rectangle"))
        change.parts.push_back(
            ChangePart{std::make_shared<PolygonRegion>(std::vector<Polygon>{RectangleOf(c, ct, "rectangle")}), target});
    else if (ct.Has("polygon"))
        change.parts.push_back(
            ChangePart{std::make_shared<PolygonRegion>(std::vector<Polygon>{PolygonOf(c, ct, "polygon")}), target});
    else if (ct.Has("layer")) ReadLayer(c, ct, change, target);
    else if (ct.Has("entries")) {
        ReadEntries(c, ct, change);
        change.parts[0].target = target;
    } else ReadLongwall(c, ct, change);
    if (ct.Has("area")) change.area = AreaOf(c, ct, "area");
    FinishArea(change);
    return change;
}

void ReadSteps(Context& c, const TableReader& root)
{
    const toml::array* list = root.Array("step");
    if (root.Has("schedule")) {
        if (list) root.Fail("step", "give either [[step]] tables or a [schedule], not both");
        return;
    }
    if (!list || list->empty()) root.Fail("step", "missing required [[step]] tables (at least one) or a [schedule]");
    if (list->size() > static_cast<std::size_t>(kMaxSteps))
        root.Fail("step", "at most 200 steps, found " + std::to_string(list->size()));
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::node& node = *list->get(i);
        if (!node.is_table()) FailAt(c.file, node.source(), Indexed("step", i), "expected a table");
        TableReader t(c.file, *node.as_table(), Indexed("step", i), {"name", "change"});
        Step step;
        step.name = t.String("name", "step " + std::to_string(i + 1));
        step.where = t.WhereSelf();
        const toml::array* changes = t.Array("change");
        if (!changes || changes->empty()) t.FailSelf("the step has no [[step.change]]: a step that changes nothing");
        for (std::size_t j = 0; j < changes->size(); ++j) {
            const toml::node& cn = *changes->get(j);
            if (!cn.is_table()) FailAt(c.file, cn.source(), t.KeyPath(Indexed("change", j)), "expected a table");
            TableReader ct(c.file, *cn.as_table(), t.KeyPath(Indexed("change", j)), kChangeKeys);
            step.changes.push_back(ReadChange(c, ct));
        }
        c.d->steps.push_back(std::move(step));
    }
}

// ---- steps from a schedule -------------------------------------------------------------------

struct Panel {
    LongwallLayout layout;
    std::vector<int> seams;
};

// [[schedule.panel]] and [[schedule.development]] by name.
void ReadSchedulePlaces(const Context& c, const TableReader& t, std::map<std::string, Panel>& panels,
                        std::map<std::string, Change>& cuts)
{
    if (const toml::array* list = t.Array("panel"))
        for (std::size_t i = 0; i < list->size(); ++i) {
            const toml::node& node = *list->get(i);
            if (!node.is_table()) FailAt(c.file, node.source(), t.KeyPath(Indexed("panel", i)), "expected a table");
            TableReader p(c.file, *node.as_table(), t.KeyPath(Indexed("panel", i)), {"name", "longwall", "seams"});
            const std::string name = p.String("name");
            if (panels.count(name)) p.Fail("name", "the panel \"" + name + "\" is defined twice");
            TableReader l = p.Sub("longwall", {"start", "face", "across", "direction", "gob", "gob_behind"});
            panels[name] = Panel{ReadLongwallLayout(c, l, false), SeamsOf(c, p, "seams")};
        }
    if (const toml::array* list = t.Array("development"))
        for (std::size_t i = 0; i < list->size(); ++i) {
            const toml::node& node = *list->get(i);
            const std::string key = t.KeyPath(Indexed("development", i));
            if (!node.is_table()) FailAt(c.file, node.source(), key, "expected a table");
            TableReader d(c.file, *node.as_table(), key, kChangeKeys);
            const std::string name = d.String("name");
            if (cuts.count(name) || panels.count(name)) d.Fail("name", "the name \"" + name + "\" is used twice");
            cuts[name] = ReadChange(c, d);
        }
}

// The changes of one schedule row: its development cuts, then the panel at its face.
void AddRow(const ScheduleRow& row, const std::map<std::string, Panel>& panels,
            const std::map<std::string, Change>& cuts, double lengthToFile, Step& step)
{
    for (const std::string& name : row.development) {
        auto it = cuts.find(name);
        if (it == cuts.end()) row.Fail(kColDevelopment, "unknown development \"" + name + "\" (see [[schedule.development]])");
        step.changes.push_back(it->second);
    }
    if (row.panel.empty() != !row.face)
        row.Fail(row.panel.empty() ? kColPanel : kColFace, "a panel and its face position go together");
    if (!row.panel.empty()) {
        auto it = panels.find(row.panel);
        if (it == panels.end()) row.Fail(kColPanel, "unknown panel \"" + row.panel + "\" (see [[schedule.panel]])");
        LongwallLayout s = it->second.layout;
        s.face = *row.face * lengthToFile; // the CSV holds the description's length unit
        if (!FaceAhead(s)) row.Fail(kColFace, "the face must lie ahead of the panel's start in the direction of advance");
        Change change;
        change.where = Where{row.file, row.line, row.column[kColPanel], "panel"};
        change.name = row.panel;
        change.seams = it->second.seams;
        MakeLongwall(s, change);
        FinishArea(change);
        step.changes.push_back(std::move(change));
    }
    for (const std::string& tag : row.tags) {
        // Tags become a column of the pillar table: words only.
        if (!std::all_of(tag.begin(), tag.end(), [](unsigned char ch) { return std::isalnum(ch) || ch == '-' || ch == '_' || ch == ' '; }))
            row.Fail(kColTags, "the tag \"" + tag + "\" may hold letters, digits, blanks, '-' and '_' only");
        if (std::find(step.tags.begin(), step.tags.end(), tag) == step.tags.end()) step.tags.push_back(tag);
    }
    if (row.development.empty() && row.panel.empty())
        row.Fail(kColStep, "the row names neither a development nor a panel: it changes nothing");
}

// [schedule]: the steps from a CSV file, its panels and development cuts
// defined here by name.
void ReadScheduleSteps(Context& c, const TableReader& root)
{
    if (!root.Has("schedule")) return;
    TableReader t = root.Sub("schedule", {"file", "panel", "development"});
    std::map<std::string, Panel> panels;
    std::map<std::string, Change> cuts;
    ReadSchedulePlaces(c, t, panels, cuts);
    const std::vector<ScheduleRow> rows = ReadSchedule(Resolve(c, t.String("file")));
    if (rows.back().step > kMaxSteps)
        rows.back().Fail(kColStep, "at most 200 steps, found " + std::to_string(rows.back().step));
    for (const ScheduleRow& row : rows) {
        if (static_cast<int>(c.d->steps.size()) < row.step) {
            Step step;
            step.name = "step " + std::to_string(row.step);
            step.where = Where{row.file, row.line, 1, "step"};
            c.d->steps.push_back(std::move(step));
        }
        AddRow(row, panels, cuts, c.units.units.lengthToFile, c.d->steps.back());
    }
    for (Step& step : c.d->steps)
        if (!step.tags.empty()) {
            std::string tags;
            for (const std::string& tag : step.tags) tags += (tags.empty() ? "" : ", ") + tag;
            step.name += ": " + tags;
        }
}

// A field-data coal is graded for its own seam height; in a seam of another
// thickness its strengths and strains answer for a different pillar.
void WarnCoalHeights(Context& c)
{
    const Description& d = *c.d;
    for (const Description::FieldCoal& fc : d.fieldCoals)
        for (std::size_t s = 0; s < d.seams.size(); ++s) {
            bool used = d.seams[s].fill == fc.core;
            for (const Step& step : d.steps)
                for (const Change& change : step.changes)
                    if (std::find(change.seams.begin(), change.seams.end(), static_cast<int>(s) + 1) != change.seams.end())
                        for (const ChangePart& part : change.parts) used = used || part.target == fc.core;
            const double h = fc.data.seamHeight, t = d.seams[s].thickness;
            if (!used || std::fabs(h - t) <= 0.1 * t) continue;
            const double u = 1 / c.units.Factor(Quantity::length);
            c.d->warnings.push_back(c.coalHeightWhere[fc.core].Text() + ": the coal \"" +
                                    d.materials[static_cast<std::size_t>(fc.core)].name + "\" is graded for a seam height of " +
                                    Fmt(h * u) + " " + d.units.length + ", but seam \"" + d.seams[s].name +
                                    "\" that holds it is " + Fmt(t * u) + " " + d.units.length +
                                    " thick: the two usually lie within 10 % of each other");
        }
}

} // namespace

// Everything after the parse, for a file and for text alike.
static Description ReadParsedDescription(const toml::table& root, const std::string& path);

Description ReadDescription(const std::string& path)
{
    toml::table root;
    try {
        root = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        if (!std::filesystem::exists(path))
            throw FatalError(path + ": the model description cannot be opened (no such file) - MB1\n", 1);
        FailAt(path, e.source(), "", std::string(e.description()));
    }
    return ReadParsedDescription(root, path);
}

Description ReadDescriptionText(const std::string& text, const std::string& path)
{
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        FailAt(path, e.source(), "", std::string(e.description()));
    }
    return ReadParsedDescription(root, path);
}

static Description ReadParsedDescription(const toml::table& root, const std::string& path)
{
    Description d;
    d.path = path;
    const std::string parent = std::filesystem::path(path).parent_path().string();
    d.folder = parent.empty() ? std::string() : parent + "/";
    Context c;
    c.file = path;
    c.folder = d.folder;
    c.d = &d;
    TableReader top(path, root, "",
                    {"title", "units", "rock", "material", "coal", "gob", "grid", "seam", "solver", "options", "zone", "step", "schedule"});
    d.title = top.String("title");
    // The input file's reader keeps 99 bytes of the title: a title of
    // accented letters (two bytes each in UTF-8) reaches the limit sooner,
    // and the message says so rather than miscount its characters.
    std::size_t characters = 0;
    for (const unsigned char ch : d.title) characters += (ch & 0xC0) != 0x80;
    if (d.title.size() > 99 && characters < d.title.size())
        top.Fail("title", "the title takes " + std::to_string(d.title.size()) + " bytes in UTF-8 for its " +
                              std::to_string(characters) +
                              " characters; the input file keeps at most 99 bytes (letters outside ASCII take 2 to 4)");
    if (d.title.find('\n') != std::string::npos || d.title.size() > 99)
        top.Fail("title", "the title must be one line of at most 99 characters");
    d.units = ReadUnits(path, root);
    c.units.units = d.units;
    ReadRock(c, top);
    ReadMaterials(c, top);
    ReadGrid(c, top);
    ReadFieldCoals(c, top);
    ReadFieldGobs(c, top);
    CheckMaterialCount(c, top);
    d.abutmentCheck = !d.fieldNotes.empty(); // field data asks for it; [options] may say otherwise
    ReadSeams(c, top);
    ReadSolver(c, top);
    ReadOptions(c, top);
    ReadZones(c, top);
    ReadSteps(c, top);
    ReadScheduleSteps(c, top);
    WarnCoalHeights(c);
    return d;
}

} // namespace tavisk::build

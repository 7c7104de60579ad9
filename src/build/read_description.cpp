// ReadDescription: the TOML model description into a Description, every value
// in the input file's units, every error with its file, line, column and key.
#include "build/description.h"
#include "build/generators.h"
#include "build/plan_layers.h"
#include "build/toml_reader.h"

#include "core/fatal_error.h"
#include "core/model_dat.h"
#include "core/valid_ranges.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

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
};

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
}

void ReadMaterials(Context& c, const TableReader& root)
{
    const toml::array* list = root.Array("material");
    if (!list || list->empty()) root.Fail("material", "missing required [[material]] tables (at least one)");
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
    if (c.d->materials.size() > static_cast<std::size_t>(kMaxMaterials)) {
        std::string names;
        for (const Material& m : c.d->materials) names += (names.empty() ? "" : ", ") + m.name;
        root.Fail("material", std::to_string(c.d->materials.size()) +
                                  " materials are defined, but an input file holds at most 52: " + names);
    }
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
    if (t.Has("extent")) {
        TableReader e = t.Sub("extent", {"x", "y"});
        auto [x0, x1] = e.Pair("x", Q::length, c.units);
        auto [y0, y1] = e.Pair("y", Q::length, c.units);
        if (!(x1 > x0) || !(y1 > y0)) t.Fail("extent", "the extent must run from a smaller to a larger value");
        d.x0 = x0, d.y0 = y0;
        d.numX = roundUp((x1 - x0) / d.element);
        d.numY = roundUp((y1 - y0) / d.element);
    } else if (t.Has("size")) {
        const toml::array* a = t.Array("size");
        if (!a || a->size() != 2 || !a->get(0)->is_integer() || !a->get(1)->is_integer())
            t.Fail("size", "expected [NX, NY], two whole numbers of elements");
        d.numX = static_cast<int>(*a->get(0)->value<std::int64_t>());
        d.numY = static_cast<int>(*a->get(1)->value<std::int64_t>());
        if (d.numX <= 0 || d.numY <= 0 || d.numX % 10 || d.numY % 10)
            t.Fail("size", "NX and NY must be positive multiples of 10");
        if (t.Has("origin")) std::tie(d.x0, d.y0) = t.Pair("origin", Q::length, c.units);
    } else {
        d.fit = true;
        TableReader f = t.Sub("fit", {"margin"});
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
                      {"name", "depth", "elevation", "thickness", "origin", "fill"});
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

std::string Resolve(const Context& c, const std::string& path)
{
    return std::filesystem::path(path).is_absolute() ? path : c.folder + path;
}

void ReadOptions(Context& c, const TableReader& root)
{
    if (!root.Has("options")) return;
    TableReader t = root.Sub("options", {"surface_effects", "safety_factors", "energy", "remote_strains",
                                         "roof_stresses", "off_seam", "fault", "topography"});
    Description& d = *c.d;
    d.surfaceEffects = t.Bool("surface_effects", false);
    d.safetyFactors = t.Bool("safety_factors", false);
    d.energy = t.Bool("energy", false);
    d.remoteStrains = t.Bool("remote_strains", false);
    d.roofStresses = t.Bool("roof_stresses", false);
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
        TableReader o = t.Sub("topography", {"dem", "block", "size", "origin", "reference", "dem_unit"});
        TopographyDef topo;
        topo.where = o.WhereSelf();
        topo.dem = Resolve(c, o.String("dem"));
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
        const double inMetres = unit == "m" ? 1.0 : unit == "ft" ? 0.3048 : 0.0254;
        topo.demToFile = c.units.units.unitSystem >= 2 ? inMetres : inMetres / 0.0254;
        d.topography = topo;
    }
}

// ---- zone rules ------------------------------------------------------------------------

void ReadZones(Context& c, const TableReader& root)
{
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

void ReadLayer(const Context& c, const TableReader& t, Change& change, int target)
{
    TableReader l = t.Sub("layer", {"file", "layer", "width", "transform"});
    const std::string file = Resolve(c, l.String("file"));
    const std::string name = l.String("layer", "");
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
    PlanFeatures features = ReadPlanLayer(file, name, toFile, l.WhereSelf().Text());
    std::vector<RegionPtr> parts;
    if (!features.areas.empty()) parts.push_back(std::make_shared<PolygonRegion>(std::move(features.areas)));
    if (!features.lines.empty()) {
        if (!l.Has("width"))
            l.FailSelf("layer \"" + name + "\" feature " + std::to_string(features.lineFeatureIds[0]) +
                       " is an open line: give width = ... to buffer the lines of this layer");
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

void ReadLongwall(const Context& c, const TableReader& t, Change& change)
{
    TableReader l = t.Sub("longwall", {"start", "face", "across", "direction", "gob", "gob_behind"});
    LongwallLayout s;
    s.start = l.Number("start", Q::length, c.units);
    s.face = l.Number("face", Q::length, c.units);
    std::tie(s.across0, s.across1) = l.Pair("across", Q::length, c.units);
    s.direction = l.String("direction", "east");
    if (s.direction != "east" && s.direction != "west" && s.direction != "north" && s.direction != "south")
        l.Fail("direction", "the direction must be east, west, north or south");
    s.gob = MaterialOf(c, l, "gob", false);
    s.gobBehind = l.Number("gob_behind", Q::length, c.units, 0.0);
    if (s.gobBehind < 0) l.Fail("gob_behind", "the distance must not be negative");
    const double sign = (s.direction == "east" || s.direction == "north") ? 1.0 : -1.0;
    if (!(sign * (s.face - s.start) > 0)) l.Fail("face", "the face must lie ahead of the start in the direction of advance");
    if (s.across0 == s.across1) l.Fail("across", "the panel has no width");
    MakeLongwall(s, change);
}

void ReadSteps(Context& c, const TableReader& root)
{
    const toml::array* list = root.Array("step");
    if (!list || list->empty()) root.Fail("step", "missing required [[step]] tables (at least one)");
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
            TableReader ct(c.file, *cn.as_table(), t.KeyPath(Indexed("change", j)),
                           {"seams", "to", "name", "area", "rectangle", "polygon", "layer", "entries", "longwall"});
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
            if (given != 1)
                ct.FailSelf("give exactly one geometry: rectangle, polygon, layer, entries or longwall");
            const int target = ct.Has("to") ? MaterialOf(c, ct, "to", true) : kMined;
            if (ct.Has("longwall") && ct.Has("to")) ct.Fail("to", "a longwall makes its own face and gob: no \"to\"");
            if (ct.Has("rectangle"))
                change.parts.push_back(ChangePart{
                    std::make_shared<PolygonRegion>(std::vector<Polygon>{RectangleOf(c, ct, "rectangle")}), target});
            else if (ct.Has("polygon"))
                change.parts.push_back(ChangePart{
                    std::make_shared<PolygonRegion>(std::vector<Polygon>{PolygonOf(c, ct, "polygon")}), target});
            else if (ct.Has("layer")) ReadLayer(c, ct, change, target);
            else if (ct.Has("entries")) {
                ReadEntries(c, ct, change);
                change.parts[0].target = target;
            } else ReadLongwall(c, ct, change);
            if (ct.Has("area")) change.area = AreaOf(c, ct, "area");
            if (!change.area) {
                std::vector<RegionPtr> parts;
                for (const ChangePart& p : change.parts) parts.push_back(p.region);
                change.area = parts.size() == 1 ? parts[0] : std::make_shared<UnionRegion>(parts);
            }
            step.changes.push_back(std::move(change));
        }
        c.d->steps.push_back(std::move(step));
    }
}

} // namespace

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
    Description d;
    d.path = path;
    const std::string parent = std::filesystem::path(path).parent_path().string();
    d.folder = parent.empty() ? std::string() : parent + "/";
    Context c;
    c.file = path;
    c.folder = d.folder;
    c.d = &d;
    TableReader top(path, root, "",
                    {"title", "units", "rock", "material", "grid", "seam", "solver", "options", "zone", "step"});
    d.title = top.String("title");
    if (d.title.find('\n') != std::string::npos || d.title.size() > 99)
        top.Fail("title", "the title must be one line of at most 99 characters");
    d.units = ReadUnits(path, root);
    c.units.units = d.units;
    ReadRock(c, top);
    ReadMaterials(c, top);
    ReadGrid(c, top);
    ReadSeams(c, top);
    ReadSolver(c, top);
    ReadOptions(c, top);
    ReadZones(c, top);
    ReadSteps(c, top);
    return d;
}

} // namespace tavisk::build

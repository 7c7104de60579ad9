#include "build/seam_heights.h"

#include "core/number_format.h"
#include "build/raster.h"
#include "core/fatal_error.h"
#include "core/material_laws.h"
#include "core/model_dat.h"
#include "core/valid_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace tavisk::build {

namespace {

// The law's values for a local height f = h / h_ref times the seam's.
std::array<double, 5> ScaleToHeight(int type, std::array<double, 5> values, double f)
{
    const laws::MaterialLaw* law = laws::LawOfType(type);
    for (int v = 0; v < laws::kNumProperties; ++v) {
        const char* label = law->props[v].name;
        if (std::strstr(label, "Strain")) values[static_cast<std::size_t>(v)] *= f;
        else if (std::strstr(label, "Modulus") && law->props[v].used) values[static_cast<std::size_t>(v)] /= f;
    }
    return values;
}

// A field-data coal's material regraded for seam height h: the same ring
// (or diagonal, or core) of the gradient with h in it.
bool RegradeFieldCoal(const Description& d, int m, double h, int& type, std::array<double, 5>& values)
{
    for (const Description::FieldCoal& fc : d.fieldCoals) {
        const auto rule = std::find_if(d.zones.begin(), d.zones.end(), [&](const ZoneRule& z) { return z.coal == fc.core; });
        if (rule == d.zones.end()) continue;
        CoalFieldData f = fc.data;
        f.seamHeight = h;
        f.maxRings = static_cast<int>(rule->rings.size());
        const GradedCoal g = GradeCoal(f, d.element);
        const CoalLaw* law = nullptr;
        if (m == fc.core) law = &g.core;
        for (std::size_t r = 0; r < rule->rings.size(); ++r) {
            if (m == rule->rings[r]) law = r < g.rings.size() ? &g.rings[r] : &g.core;
            if (r < rule->diagonals.size() && m == rule->diagonals[r]) law = r < g.diagonals.size() ? &g.diagonals[r] : &g.core;
        }
        if (m == rule->corner) law = &g.Corner();
        if (!law) continue;
        type = law->type;
        values = law->values;
        return true;
    }
    return false;
}

struct Classes {
    std::vector<int> of;          // class of each element, [x-1][y-1]
    std::vector<double> mean;     // mean height of each class (file units)
    std::vector<long long> count;
    std::vector<double> low, high; // least and greatest height in each class
};

// The class of every element: by the seam's edges, its width, or `defaults`
// equal classes between the least and greatest height.
Classes Classify(const Seam& seam, const std::vector<double>& h, int defaults)
{
    const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
    std::vector<int> raw(h.size());
    for (std::size_t k = 0; k < h.size(); ++k) {
        if (!seam.heightEdges.empty())
            raw[k] = static_cast<int>(std::upper_bound(seam.heightEdges.begin(), seam.heightEdges.end(), h[k]) -
                                      seam.heightEdges.begin());
        else if (seam.heightClassWidth > 0)
            raw[k] = static_cast<int>(std::floor(h[k] / seam.heightClassWidth));
        else if (*hi > *lo)
            raw[k] = std::min(defaults - 1, static_cast<int>(std::floor((h[k] - *lo) / (*hi - *lo) * defaults)));
        else
            raw[k] = 0;
    }
    // Number the classes that occur, from the lowest.
    std::map<int, int> index;
    for (int r : raw) index[r] = 0;
    int n = 0;
    for (auto& [r, i] : index) i = n++;
    Classes c;
    c.mean.assign(static_cast<std::size_t>(n), 0.0);
    c.count.assign(static_cast<std::size_t>(n), 0);
    c.low.assign(static_cast<std::size_t>(n), *hi);
    c.high.assign(static_cast<std::size_t>(n), *lo);
    for (std::size_t k = 0; k < h.size(); ++k) {
        const auto i = static_cast<std::size_t>(index[raw[k]]);
        c.of.push_back(static_cast<int>(i));
        c.mean[i] += h[k];
        ++c.count[i];
        c.low[i] = std::min(c.low[i], h[k]);
        c.high[i] = std::max(c.high[i], h[k]);
    }
    for (std::size_t i = 0; i < c.mean.size(); ++i) c.mean[i] /= static_cast<double>(c.count[i]);
    return c;
}

// The heights under the element centres of seam s, in file units.
std::vector<double> SampleHeights(const BuiltModel& b, int s)
{
    const Description& d = b.description;
    const Seam& seam = d.seams[static_cast<std::size_t>(s - 1)];
    const std::string where = seam.heightWhere.Text();
    const double toUser = 1 / d.units.lengthToFile;
    const Raster r = Raster::Open(seam.heightGrid, "the seam-height grid", where);
    const Point first = b.Centre(s, 1, 1), last = b.Centre(s, b.numX, b.numY);
    r.Cover(first.x * toUser, last.x * toUser, first.y * toUser, last.y * toUser);
    std::vector<double> h;
    for (int x = 1; x <= b.numX; ++x)
        for (int y = 1; y <= b.numY; ++y) {
            const Point p = b.Centre(s, x, y);
            const std::string label = "element (" + std::to_string(x) + ", " + std::to_string(y) + ") of seam \"" + seam.name + "\"";
            const double v = r.Cell(p.x * toUser, p.y * toUser, label);
            if (!(v > 0))
                throw FatalError(where + ": the seam-height grid " + seam.heightGrid + " gives " + label + " a height of " +
                                     Fmt(v) + " " + seam.heightUnit + "; heights must be positive - MB2\n",
                                 1);
            // A height becomes the element's seam thickness: held to that field's range.
            if (const auto range = RangeOfField("m_seamThickness"); range && !range->Contains(v * seam.heightToFile))
                throw FatalError(where + ": the seam-height grid " + seam.heightGrid + " gives " + label + " a height of " +
                                     Fmt(v) + " " + seam.heightUnit + "; the seam thickness must be " + range->Describe() +
                                     " (in the input file's units) - MB2\n",
                                 1);
            h.push_back(v * seam.heightToFile);
        }
    return h;
}

// Coal materials (not mined, not gob) in any step of seam s.
std::vector<int> CoalsOn(const BuiltModel& b, int s)
{
    std::vector<bool> seen(b.description.materials.size(), false);
    for (const auto& step : b.codes) {
        const CodeGrid& g = step[static_cast<std::size_t>(s - 1)];
        for (int x = 1; x <= g.NX(); ++x)
            for (int y = 1; y <= g.NY(); ++y)
                if (g.At(x, y) != '1') seen[static_cast<std::size_t>(MaterialOfCode(g.At(x, y)))] = true;
    }
    std::vector<int> out;
    for (std::size_t m = 0; m < seen.size(); ++m)
        if (seen[m] && !LawOfType(b.description.materials[m].type).gob) out.push_back(static_cast<int>(m));
    return out;
}

void ApplyToSeam(BuiltModel& b, int s)
{
    Description& d = b.description;
    const Seam seam = d.seams[static_cast<std::size_t>(s - 1)];
    const std::vector<double> h = SampleHeights(b, s);
    const std::vector<int> coals = CoalsOn(b, s);
    const int free = kMaxMaterials - static_cast<int>(d.materials.size());
    const int defaults = std::clamp(free / std::max<int>(1, static_cast<int>(coals.size())), 1, 10);
    const Classes c = Classify(seam, h, defaults);
    // A class far from the seam's thickness is most likely a raster in
    // another unit than the one it is read in (inches read as feet).
    for (std::size_t k = 0; k < c.mean.size(); ++k) {
        const double ratio = c.mean[k] / seam.thickness;
        if (ratio >= 0.25 && ratio <= 4) continue;
        const double toRaster = 1 / seam.heightToFile, toUser = 1 / d.units.lengthToFile;
        throw FatalError(seam.heightWhere.Text() + ": the seam-height grid " + seam.heightGrid +
                             " gives seam \"" + seam.name + "\" a height class of mean " + Fmt(c.mean[k] * toRaster) +
                             " " + seam.heightUnit + " (" + std::to_string(c.count[k]) + " elements, heights " +
                             Fmt(c.low[k] * toRaster) + " to " + Fmt(c.high[k] * toRaster) + "), " + Fmt(ratio) +
                             " times the seam's thickness " + Fmt(seam.thickness * toUser) + " " + d.units.length +
                             "; classes must lie within 0.25 to 4 times it: is the raster in " + seam.heightUnit +
                             "? (set height_unit) - MB2\n",
                         1);
    }
    // variant[(material, class)] -> material index, made the first time it is needed.
    std::map<std::pair<int, int>, int> variant;
    auto variantOf = [&](int m, int k) {
        auto [it, added] = variant.try_emplace({m, k}, m);
        if (!added) return it->second;
        const double hk = c.mean[static_cast<std::size_t>(k)];
        Material v = d.materials[static_cast<std::size_t>(m)];
        RegradeFieldCoal(d, m, hk, v.type, v.values);
        v.values = ScaleToHeight(v.type, v.values, hk / seam.thickness);
        if (v.values == d.materials[static_cast<std::size_t>(m)].values && v.type == d.materials[static_cast<std::size_t>(m)].type)
            return m;
        v.name += " h " + Fmt(hk / d.units.lengthToFile) + " " + d.units.length;
        v.where = seam.heightWhere;
        if (d.materials.size() >= static_cast<std::size_t>(kMaxMaterials)) {
            std::string names;
            for (const Material& used : d.materials) names += (names.empty() ? "" : ", ") + used.name;
            throw FatalError(seam.heightWhere.Text() + ": the " + std::to_string(c.mean.size()) +
                                 " height classes of seam \"" + seam.name + "\" need more than 52 materials, the most an " +
                                 "input file holds (use fewer or wider classes); used up by: " + names + " - MB1\n",
                             1);
        }
        it->second = static_cast<int>(d.materials.size());
        d.materials.push_back(v);
        return it->second;
    };
    for (auto& step : b.codes) {
        CodeGrid& g = step[static_cast<std::size_t>(s - 1)];
        for (int x = 1; x <= g.NX(); ++x)
            for (int y = 1; y <= g.NY(); ++y) {
                const char code = g.At(x, y);
                if (code == '1' || LawOfType(d.materials[static_cast<std::size_t>(MaterialOfCode(code))].type).gob) continue;
                const int k = c.of[static_cast<std::size_t>(x - 1) * g.NY() + (y - 1)];
                g.At(x, y) = CodeOf(variantOf(MaterialOfCode(code), k));
            }
    }
    const double u = 1 / d.units.lengthToFile;
    std::string note = "seam \"" + seam.name + "\" height from " + seam.heightGrid + ", " +
                       std::to_string(c.mean.size()) + " class(es) against thickness " + Fmt(seam.thickness * u) + " " +
                       d.units.length + ":";
    for (std::size_t k = 0; k < c.mean.size(); ++k)
        note += (k ? "; " : " ") + Fmt(c.low[k] * u) + " to " + Fmt(c.high[k] * u) + " (mean " + Fmt(c.mean[k] * u) +
                ", " + std::to_string(c.count[k]) + " elements)";
    d.heightNotes.push_back(note);
}

} // namespace

void ApplySeamHeights(BuiltModel& b)
{
    for (std::size_t s = 1; s <= b.description.seams.size(); ++s)
        if (!b.description.seams[s - 1].heightGrid.empty()) ApplyToSeam(b, static_cast<int>(s));
}

double AbutmentExtent(const Description& d, double depth)
{
    const double toFeet = d.units.unitSystem >= 2 ? 1 / 0.3048 : 1.0 / 12;
    return 5 * std::sqrt(depth * toFeet) / toFeet;
}

std::vector<std::string> AbutmentWarnings(const BuiltModel& b)
{
    const Description& d = b.description;
    std::vector<std::string> out;
    if (!d.abutmentCheck) return out;
    const char* names[4] = {"north", "east", "south", "west"};
    for (std::size_t s = 0; s < d.seams.size(); ++s) {
        // The outermost opening of any step: its extreme columns and rows.
        int minX = b.numX + 1, maxX = 0, minY = b.numY + 1, maxY = 0;
        for (const auto& step : b.codes) {
            const CodeGrid& g = step[s];
            for (int x = 1; x <= g.NX(); ++x)
                for (int y = 1; y <= g.NY(); ++y) {
                    const char code = g.At(x, y);
                    if (code != '1' && !LawOfType(d.materials[static_cast<std::size_t>(MaterialOfCode(code))].type).gob)
                        continue;
                    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        }
        if (maxX == 0) continue; // no workings on this seam
        const double depth = -d.seams[s].z, extent = AbutmentExtent(d, depth), w = d.element;
        const double solid[4] = {(b.numY - maxY) * w, (b.numX - maxX) * w, (minY - 1) * w, (minX - 1) * w};
        const double u = 1 / d.units.lengthToFile;
        for (int e = 0; e < 4; ++e) {
            if (d.symmetry[static_cast<std::size_t>(e)] || solid[e] >= extent) continue;
            out.push_back("the solid coal " + std::string(names[e]) + " of the workings of seam \"" + d.seams[s].name +
                          "\" is " + Fmt(solid[e] * u) + " " + d.units.length + " wide, narrower than the abutment extent 5 sqrt(H) ft = " +
                          Fmt(extent * u) + " " + d.units.length + " at depth " + Fmt(depth * u) + " " + d.units.length +
                          ": the " + names[e] + " edge of the grid carries load the rock would spread further; widen the grid");
        }
    }
    return out;
}

} // namespace tavisk::build

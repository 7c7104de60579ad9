#include "build/summary.h"

#include "build/build_model.h"
#include "build/drawn_sizes.h"
#include "build/model_edges.h"
#include "core/number_format.h"
#include "core/model_dat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace tavisk::build {

namespace {

bool Opening(const Description& d, char code)
{
    if (code == '1') return true;
    return LawOfType(d.materials[static_cast<std::size_t>(MaterialOfCode(code))].type).gob;
}

// Connected pillars (4-neighbour components of non-opening elements).
std::vector<int> Components(const Description& d, const CodeGrid& g)
{
    const int nx = g.NX(), ny = g.NY();
    std::vector<int> id(static_cast<std::size_t>(nx) * ny, -1);
    auto at = [ny](int x, int y) { return static_cast<std::size_t>(x - 1) * ny + (y - 1); };
    int next = 0;
    std::vector<std::pair<int, int>> stack;
    for (int x = 1; x <= nx; ++x)
        for (int y = 1; y <= ny; ++y) {
            if (id[at(x, y)] >= 0 || Opening(d, g.At(x, y))) continue;
            id[at(x, y)] = next;
            stack.emplace_back(x, y);
            while (!stack.empty()) {
                auto [a, c] = stack.back();
                stack.pop_back();
                const int nb[4][2] = {{a - 1, c}, {a + 1, c}, {a, c - 1}, {a, c + 1}};
                for (auto& p : nb) {
                    if (p[0] < 1 || p[0] > nx || p[1] < 1 || p[1] > ny) continue;
                    if (id[at(p[0], p[1])] >= 0 || Opening(d, g.At(p[0], p[1]))) continue;
                    id[at(p[0], p[1])] = next;
                    stack.emplace_back(p[0], p[1]);
                }
            }
            ++next;
        }
    return id;
}

struct PillarCheck {
    std::string text;
    std::vector<std::string> warnings;
};

// Drawn against rasterised pillars of one generated change in one seam.
PillarCheck CheckPillars(const BuiltModel& b, int s, const CodeGrid& g, const Change& change)
{
    PillarCheck out;
    const Description& d = b.description;
    const std::string label = change.name.empty() ? change.where.key : change.name;
    const double w = d.element;
    const std::vector<int> id = Components(d, g);
    auto at = [&](int x, int y) { return static_cast<std::size_t>(x - 1) * g.NY() + (y - 1); };
    const Point origin = b.Centre(s, 1, 1);
    std::map<int, std::size_t> owner; // component -> first drawn pillar
    double minL = 1e300, maxL = -1e300, minW = 1e300, maxW = -1e300;
    int counted = 0;
    for (std::size_t i = 0; i < change.pillars.size(); ++i) {
        const DrawnPillar& p = change.pillars[i];
        const int x = static_cast<int>(std::floor((p.centre.x - origin.x) / w + 0.5)) + 1;
        const int y = static_cast<int>(std::floor((p.centre.y - origin.y) / w + 0.5)) + 1;
        if (x < 1 || x > g.NX() || y < 1 || y > g.NY()) continue;
        const int c = id[at(x, y)];
        if (c < 0) {
            out.warnings.push_back("seam \"" + d.seams[static_cast<std::size_t>(s - 1)].name + "\", " + label +
                                   ": the pillar drawn at (" + CoordText(ToUserLength(d, p.centre.x)) + ", " +
                                   CoordText(ToUserLength(d, p.centre.y)) + ") has no element left after rasterising");
            continue;
        }
        if (auto it = owner.find(c); it != owner.end()) {
            const DrawnPillar& q = change.pillars[it->second];
            out.warnings.push_back("seam \"" + d.seams[static_cast<std::size_t>(s - 1)].name + "\", " + label +
                                   ": the entry or crosscut between the pillars drawn at (" +
                                   CoordText(ToUserLength(d, q.centre.x)) + ", " + CoordText(ToUserLength(d, q.centre.y)) +
                                   ") and (" + CoordText(ToUserLength(d, p.centre.x)) + ", " +
                                   CoordText(ToUserLength(d, p.centre.y)) +
                                   ") no longer separates them after rasterising");
            continue;
        }
        owner[c] = i;
        // Extent of the component along and across the entries.
        const double a = p.angleDeg * 3.14159265358979323846 / 180.0;
        const double cu = std::cos(a), su = std::sin(a);
        double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
        for (int ex = 1; ex <= g.NX(); ++ex)
            for (int ey = 1; ey <= g.NY(); ++ey) {
                if (id[at(ex, ey)] != c) continue;
                const Point q = b.Centre(s, ex, ey);
                const double u = cu * q.x + su * q.y, v = -su * q.x + cu * q.y;
                u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
            }
        const double L = u1 - u0 + w, W = v1 - v0 + w;
        minL = std::min(minL, L), maxL = std::max(maxL, L), minW = std::min(minW, W), maxW = std::max(maxW, W);
        ++counted;
    }
    if (change.pillars.empty()) return out;
    const DrawnPillar& p = change.pillars[0];
    out.text = "      pillars of " + label + ": " + std::to_string(change.pillars.size()) + " drawn " +
               Fmt(ToUserLength(d, p.length)) + " x " + Fmt(ToUserLength(d, p.width)) + " " + d.units.length;
    if (counted > 0) {
        auto range = [&](double lo, double hi) {
            return lo == hi ? Fmt(ToUserLength(d, lo)) : Fmt(ToUserLength(d, lo)) + ".." + Fmt(ToUserLength(d, hi));
        };
        out.text += "; rasterised " + range(minL, maxL) + " x " + range(minW, maxW) + " " + d.units.length;
        // Entry and crosscut widths follow from the centre distances.
        const double pitchU = p.length + change.crosscutWidth, pitchV = p.width + change.entryWidth;
        out.text += "; entries drawn " + Fmt(ToUserLength(d, change.entryWidth)) + ", rasterised " +
                    range(pitchV - maxW, pitchV - minW) + "; crosscuts drawn " +
                    Fmt(ToUserLength(d, change.crosscutWidth)) + ", rasterised " + range(pitchU - maxL, pitchU - minL);
    }
    out.text += "\n";
    return out;
}

// Rasterised widths of entries drawn as centre lines: across the middle of
// every segment, the openings in a row on both sides of the line.
std::string EntryWidths(const BuiltModel& b, int s, const CodeGrid& g, const Change& change)
{
    const Description& d = b.description;
    const double w = d.element;
    const Point origin = b.Centre(s, 1, 1);
    auto openAt = [&](Point p) {
        const int x = static_cast<int>(std::floor((p.x - origin.x) / w + 0.5)) + 1;
        const int y = static_cast<int>(std::floor((p.y - origin.y) / w + 0.5)) + 1;
        return x >= 1 && x <= g.NX() && y >= 1 && y <= g.NY() && Opening(d, g.At(x, y));
    };
    // Across the line at points two elements apart; where a crossing entry
    // meets it the width runs on, so every line's most frequent width counts.
    auto widthAt = [&](Point p, double nx, double ny) {
        if (!openAt(p)) return 0.0;
        double width = 0;
        for (int side : {-1, 1}) {
            double t = 0;
            while (t < 4 * change.entryWidth + 4 * w &&
                   openAt(Point{p.x + side * (t + w / 4) * nx, p.y + side * (t + w / 4) * ny}))
                t += w / 4;
            width += t;
        }
        // The walk stops within a quarter element of each edge: round to
        // whole elements along the normal's longer component.
        const double along = std::max(std::abs(nx), std::abs(ny));
        return std::round(width * along / w) * w / along;
    };
    double lo = 1e300, hi = -1e300;
    for (const Ring& line : change.centreLines) {
        std::map<double, int> seen;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const Point a = line[i - 1], c = line[i];
            const double len = std::hypot(c.x - a.x, c.y - a.y);
            if (len <= 0) continue;
            const double nx = -(c.y - a.y) / len, ny = (c.x - a.x) / len;
            const int samples = std::max(1, static_cast<int>(len / (2 * w)));
            for (int k = 0; k < samples; ++k) {
                const double t = (k + 0.5) / samples;
                ++seen[widthAt(Point{a.x + t * (c.x - a.x), a.y + t * (c.y - a.y)}, nx, ny)];
            }
        }
        if (seen.empty()) continue;
        const auto mode = std::max_element(seen.begin(), seen.end(),
                                           [](const auto& p, const auto& q) { return p.second < q.second; });
        lo = std::min(lo, mode->first), hi = std::max(hi, mode->first);
    }
    if (lo > hi) return {};
    const std::string label = change.name.empty() ? change.where.key : change.name;
    auto user = [&](double v) { return Fmt(ToUserLength(d, v)); };
    return "      entries of " + label + ": drawn " + user(change.entryWidth) + " " + d.units.length + ", rasterised " +
           (lo == hi ? user(lo) : user(lo) + ".." + user(hi)) + " " + d.units.length + "\n";
}

} // namespace

std::vector<std::string> PillarWarnings(const BuiltModel& b)
{
    std::vector<std::string> out;
    const Description& d = b.description;
    for (std::size_t n = 0; n < d.steps.size(); ++n)
        for (const Change& change : d.steps[n].changes)
            if (!change.pillars.empty())
                for (int s : change.seams) {
                    auto check = CheckPillars(b, s, b.codes[n][static_cast<std::size_t>(s - 1)], change);
                    for (auto& w : check.warnings) out.push_back("step " + std::to_string(n + 1) + ", " + w);
                }
    return out;
}

std::string Summary(const BuiltModel& b, const DrawnSizes& sizes)
{
    const Description& d = b.description;
    const double w = d.element;
    const double elementArea = ToUserLength(d, w) * ToUserLength(d, w);
    std::string text;
    text += "Model \"" + d.title + "\": " + std::to_string(b.numX) + " x " + std::to_string(b.numY) +
            " elements of " + Fmt(ToUserLength(d, w)) + " " + d.units.length + " from (" +
            CoordText(ToUserLength(d, b.x0)) + ", " + CoordText(ToUserLength(d, b.y0)) + "), " + std::to_string(d.seams.size()) +
            " seam(s), " + std::to_string(d.materials.size()) + " material(s), " + std::to_string(d.steps.size()) +
            " step(s), unit system " + std::to_string(d.units.unitSystem) + "\n";
    if (d.autoMargin) text += AutoMarginText(d);
    for (std::size_t k = 0; k < d.materials.size(); ++k)
        text += std::string("  ") + CodeOf(static_cast<int>(k)) + "  " + d.materials[k].name + " (" +
                LawOfType(d.materials[k].type).words + ")\n";
    if (d.fieldData || !d.heightNotes.empty()) {
        for (const std::string& note : d.fieldNotes) text += "  " + note + "\n";
        for (const std::string& note : d.heightNotes) text += "  " + note + "\n";
        text += "  materials used: " + std::to_string(d.materials.size()) + " of 52\n";
    }
    // Named areas: the latest definition of a name counts.
    std::map<std::pair<int, std::string>, RegionPtr> named;
    for (std::size_t n = 0; n < d.steps.size(); ++n) {
        text += "Step " + std::to_string(n + 1) + " (" + d.steps[n].name + ")\n";
        // Changes of one step that share a name make one area together.
        std::map<std::pair<int, std::string>, std::vector<RegionPtr>> parts;
        for (const Change& change : d.steps[n].changes)
            if (!change.name.empty())
                for (int s : change.seams) parts[{s, change.name}].push_back(change.area);
        for (auto& [key, list] : parts)
            named[key] = list.size() == 1 ? list[0] : std::make_shared<UnionRegion>(list);
        for (std::size_t s = 1; s <= d.seams.size(); ++s) {
            const CodeGrid& g = b.codes[n][s - 1];
            const Seam& seam = d.seams[s - 1];
            std::map<char, long long> count;
            for (int x = 1; x <= g.NX(); ++x)
                for (int y = 1; y <= g.NY(); ++y) ++count[g.At(x, y)];
            text += "  seam \"" + seam.name + "\": ";
            bool first = true;
            for (auto [code, c] : count) {
                if (code == '1') continue;
                text += std::string(first ? "" : ", ") + d.materials[static_cast<std::size_t>(MaterialOfCode(code))].name +
                        " " + std::to_string(c);
                first = false;
            }
            text += "; mined " + std::to_string(count['1']) + " elements, " + Fmt(count['1'] * elementArea) + " " +
                    d.units.length + "2\n";
            const double overburden = ToUserStress(d, -seam.z * d.stressGradient);
            for (const auto& [key, area] : named) {
                if (key.first != static_cast<int>(s)) continue;
                long long in = 0, open = 0;
                for (int x = 1; x <= g.NX(); ++x)
                    for (int y = 1; y <= g.NY(); ++y)
                        if (area->Contains(b.Centre(static_cast<int>(s), x, y))) {
                            ++in;
                            if (Opening(d, g.At(x, y))) ++open;
                        }
                if (in == 0) continue;
                const double e = static_cast<double>(open) / static_cast<double>(in);
                text += "    " + key.second + ": extraction ratio " + Fmt(e) + " (" + std::to_string(open) + " of " +
                        std::to_string(in) + " elements)";
                if (e < 1) text += ", tributary-area pillar stress " + Fmt(overburden / (1 - e)) + " " + d.units.stress;
                text += " (overburden " + Fmt(overburden) + " " + d.units.stress + ")\n";
            }
            for (const Change& change : d.steps[n].changes)
                if (!change.pillars.empty() &&
                    std::find(change.seams.begin(), change.seams.end(), static_cast<int>(s)) != change.seams.end())
                    text += CheckPillars(b, static_cast<int>(s), g, change).text;
            for (const Change& change : d.steps[n].changes)
                if (!change.centreLines.empty() &&
                    std::find(change.seams.begin(), change.seams.end(), static_cast<int>(s)) != change.seams.end())
                    text += EntryWidths(b, static_cast<int>(s), g, change);
            text += sizes.text[n][s - 1];
        }
    }
    text += EdgeSummary(b);
    return text;
}

} // namespace tavisk::build

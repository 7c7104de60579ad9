#include "build/model_edges.h"

#include "build/build_model.h"
#include "core/number_format.h"
#include "build/seam_heights.h"
#include "core/material_laws.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavisk::build {

namespace {

const char* const kEdgeNames[4] = {"north", "east", "south", "west"};

std::string Percent(double fraction)
{
    if (fraction < 1e-4) return "below 0.01 %";
    char text[32];
    std::snprintf(text, sizeof text, fraction >= 0.1 ? "%.0f %%" : "%.2g %%", 100 * fraction);
    return text;
}

bool IsOpening(const Description& d, char code)
{
    return code == '1' || LawOfType(d.materials[static_cast<std::size_t>(MaterialOfCode(code))].type).gob;
}

} // namespace

double EdgeDecay(const Description& d, std::size_t s)
{
    const Seam& seam = d.seams[s];
    const Material& coal = d.materials[static_cast<std::size_t>(seam.fill)];
    const laws::MaterialLaw* law = laws::LawOfType(coal.type);
    if (law == nullptr) return 0;
    const double stiffness = law->initialStiffness(coal.values.data());
    const double t = d.layerThickness, nu = d.poissonsRatio;
    // The layer factor as the run uses it (single-precision rounded).
    const double lambda = static_cast<double>(static_cast<float>(std::sqrt(t * t / ((1.0 - nu * nu) * 12.0))));
    const double lengthSquared = lambda * d.modulus * seam.thickness / (2 * stiffness);
    if (!(stiffness > 0) || !(lengthSquared > 0) || !std::isfinite(lengthSquared)) return 0;
    const double q = lengthSquared / (d.element * d.element);
    // The smaller root of r^2 - (2 + 1/q) r + 1 = 0, written without the
    // cancellation of (b - sqrt(b^2 - 4)) / 2 for a large q.
    const double b = 2 + 1 / q;
    return 2 / (b + std::sqrt(b * b - 4));
}

double EdgeEffectAt(const Description& d, std::size_t s, double distance)
{
    const double r = EdgeDecay(d, s);
    if (!(r > 0)) return 0;
    return std::min(1.0, std::pow(r, std::max(0.0, distance) / d.element + 0.5));
}

double EdgeEffectDistance(const Description& d, std::size_t s, double limit)
{
    const double r = EdgeDecay(d, s);
    if (!(r > 0)) return 0;
    return std::max(0.0, (std::log(limit) / std::log(r) - 0.5) * d.element);
}

namespace {

// The greatest 5 sqrt(H) + 2 % distance over the seams, and its seam.
std::pair<double, std::size_t> RawAutoMargin(const Description& d)
{
    std::pair<double, std::size_t> worst{-1.0, 0};
    for (std::size_t s = 0; s < d.seams.size(); ++s)
        if (const double m = AbutmentExtent(d, -d.seams[s].z) + EdgeEffectDistance(d, s); m > worst.first)
            worst = {m, s};
    return worst;
}

} // namespace

double AutoMargin(const Description& d)
{
    // Whole elements: the grid then starts on an element edge a margin from
    // the workings' bounds, so the solid coal rasterised between them is at
    // least the margin (a margin of part of an element could lose it).
    const double raw = std::max(0.0, RawAutoMargin(d).first);
    return std::ceil(raw / d.element - 1e-9) * d.element;
}

std::string AutoMarginText(const Description& d)
{
    const double u = 1 / d.units.lengthToFile;
    const std::string unit = " " + d.units.length;
    const auto [raw, worst] = RawAutoMargin(d);
    return "  margin \"auto\": " + Fmt(AutoMargin(d) * u) + unit + ", whole elements of at least the abutment extent " +
           "5 sqrt(H) ft " + Fmt(AbutmentExtent(d, -d.seams[worst].z) * u) + unit + " + " +
           Fmt(EdgeEffectDistance(d, worst) * u) + unit + " where the edge's effect falls to " +
           Percent(kEdgeEffectLimit) + " = " + Fmt(raw * u) + unit + " (seam \"" + d.seams[worst].name +
           "\" at depth " + Fmt(-d.seams[worst].z * u) + unit + ")\n";
}

std::vector<EdgeDistance> EdgeDistances(const BuiltModel& b)
{
    const Description& d = b.description;
    std::vector<EdgeDistance> out;
    for (std::size_t s = 0; s < d.seams.size(); ++s) {
        // The outermost opening of any step: its extreme columns and rows.
        int minX = b.numX + 1, maxX = 0, minY = b.numY + 1, maxY = 0;
        for (const auto& step : b.codes) {
            const CodeGrid& g = step[s];
            for (int x = 1; x <= g.NX(); ++x)
                for (int y = 1; y <= g.NY(); ++y)
                    if (IsOpening(d, g.At(x, y)))
                        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
                        maxY = std::max(maxY, y);
        }
        if (maxX == 0) continue; // no workings on this seam
        const int solid[4] = {b.numY - maxY, b.numX - maxX, minY - 1, minX - 1};
        for (int e = 0; e < 4; ++e) {
            if (d.symmetry[static_cast<std::size_t>(e)]) continue;
            const double distance = solid[e] * d.element;
            // The rib element of the opening is the n-th from the edge (n the
            // solid elements between them), its centre half an element in.
            const double effect = solid[e] == 0 ? 1.0 : EdgeEffectAt(d, s, distance - d.element / 2);
            out.push_back(EdgeDistance{s, e, distance, effect});
        }
    }
    return out;
}

std::string EdgeSummary(const BuiltModel& b)
{
    const Description& d = b.description;
    const double u = 1 / d.units.lengthToFile;
    std::string text;
    std::size_t current = d.seams.size();
    for (const EdgeDistance& e : EdgeDistances(b)) {
        if (e.seam != current) {
            if (!text.empty()) text += "\n";
            current = e.seam;
            text += "  seam \"" + d.seams[e.seam].name + "\" (the edges' effect falls to " +
                    Percent(kEdgeEffectLimit) + " at " + Fmt(EdgeEffectDistance(d, e.seam) * u) + " " + d.units.length +
                    "): nearest opening ";
        } else {
            text += "; ";
        }
        text += Fmt(e.distance * u) + " " + d.units.length + " from the " + kEdgeNames[e.edge] + " edge" +
                (e.distance > 0 ? " (effect " + Percent(e.effect) + " at its rib)" : " (touching it)");
    }
    if (text.empty()) return text;
    return "Grid edges that are not symmetry edges (zero convergence: they lower the coal stress near them)\n" + text +
           "\n";
}

std::vector<std::string> EdgeWarnings(const BuiltModel& b)
{
    const Description& d = b.description;
    const double u = 1 / d.units.lengthToFile;
    std::vector<std::string> out;
    for (const EdgeDistance& e : EdgeDistances(b)) {
        if (!(e.effect > kEdgeEffectLimit)) continue;
        if (e.distance == 0) {
            out.push_back("the " + std::string(kEdgeNames[e.edge]) + " edge of the grid touches the workings of seam \"" +
                          d.seams[e.seam].name + "\" and holds them at zero convergence (its effect falls to " +
                          Percent(kEdgeEffectLimit) + " at " + Fmt(EdgeEffectDistance(d, e.seam) * u) + " " +
                          d.units.length + "): widen the grid, or fit it with margin = \"auto\"");
            continue;
        }
        out.push_back("the " + std::string(kEdgeNames[e.edge]) + " edge of the grid lies " + Fmt(e.distance * u) + " " +
                      d.units.length + " from the workings of seam \"" + d.seams[e.seam].name +
                      "\" and lowers the coal stress at their rib by " + Percent(e.effect) +
                      " of the cover stress (its effect falls to " + Percent(kEdgeEffectLimit) + " at " +
                      Fmt(EdgeEffectDistance(d, e.seam) * u) + " " + d.units.length +
                      "): widen the grid, or fit it with margin = \"auto\"");
    }
    return out;
}

} // namespace tavisk::build

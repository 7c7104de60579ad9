// The model's edges: how far a grid edge that is not a symmetry edge reaches
// into the seam, and the margin that keeps it away from the workings.
//
// Such an edge holds the seam at zero convergence (its ghost element is 0),
// so coal near it carries less than the cover stress even before any mining.
// Linearised about the coal's initial stiffness K (stress per unit strain),
// the seam's five-point plate equation across the edge,
//     (lambda E / 2) (w[i-1] - 2 w[i] + w[i+1]) / a^2 = K w[i] / h - sigma0,
// has the solution w[i] = w_inf (1 - r^i), i = 1, 2, ... the elements from
// the edge (element i's centre at (i - 1/2) a), with
//     r + 1/r = 2 + 1/q,   q = (L / a)^2,   L^2 = lambda E h / (2 K),
// the plate's characteristic length L, lambda the layer factor
// sqrt(t^2 / (12 (1 - nu^2))), t the lamination, h the seam height.  The
// edge lowers the coal's stress at element i by the fraction r^i of the cover
// stress; as a function of the distance x from the edge to an element's
// centre, r^(x / a + 1/2).  The same decay governs any disturbance the edge
// makes while the coal stays elastic: the edge's effect on coal stress.
//
// With margin = "auto" the builder fits the grid with the margin
//     5 sqrt(H) ft + the distance at which the edge's effect falls to 2 %,
// the greatest over the seams (H the seam's depth in feet), so that the whole
// side abutment of the outermost workings lies where the edge has less than
// 2 % effect.
#pragma once

#include "build/description.h"

#include <string>
#include <vector>

namespace tavisk::build {

struct BuiltModel;

// The limit of the edge's effect that the margin and the summary use.
inline constexpr double kEdgeEffectLimit = 0.02;

// The decay of the edge's effect on seam s (0-based) from one element to the
// next, r in (0, 1); 0 when the seam's fill has no positive initial
// stiffness (no decay can be stated).
double EdgeDecay(const Description& d, std::size_t s);

// The fraction of the cover stress by which the edge lowers the coal stress
// of the element whose centre lies `distance` (file units) from the edge.
double EdgeEffectAt(const Description& d, std::size_t s, double distance);

// The distance (file units) from the edge at which its effect on seam s
// falls to `limit`.
double EdgeEffectDistance(const Description& d, std::size_t s, double limit = kEdgeEffectLimit);

// The margin of fit = { margin = "auto" } (file units): the greatest over the
// seams of 5 sqrt(H) ft + EdgeEffectDistance, rounded up to whole elements.
double AutoMargin(const Description& d);

// The summary's line on an automatic margin: its value and its two parts
// for the seam that sets it.
std::string AutoMarginText(const Description& d);

// For the summary: per seam with workings and edge that is not a symmetry
// edge, the distance from the nearest opening (mined or gob, of any step) to
// the edge and the edge's effect at the rib of that opening.
struct EdgeDistance {
    std::size_t seam = 0;
    int edge = 0;         // 0 north, 1 east, 2 south, 3 west
    double distance = 0;  // file units
    double effect = 0;    // fraction of the cover stress, at the rib element
};
std::vector<EdgeDistance> EdgeDistances(const BuiltModel& built);

// The summary's lines on the edges (one per seam with workings) and the
// warnings where the edge's effect at the workings exceeds the limit.
std::string EdgeSummary(const BuiltModel& built);
std::vector<std::string> EdgeWarnings(const BuiltModel& built);

} // namespace tavisk::build

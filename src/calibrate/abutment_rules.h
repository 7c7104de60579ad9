// The two empirical rules a model is calibrated against, and the two measures
// of a solved single-panel cross-section that are compared with them.
//
// The cross-section: half a longwall panel (gob from the panel's centre line
// to the rib) beside solid coal, long enough along the panel to act as a
// plane section.  Stresses are vertical seam stresses, positive in
// compression; sigma0 = the in-situ (cover) stress at the seam.
//
// Rule 1, the side-abutment extent: D = 5 sqrt(H) in feet, H the depth in
// feet.  Measured as the distance from the rib within which 90 % of the
// side-abutment load lies: with the excess e(x) = sigma(x) - sigma0 over the
// solid coal (x from the rib), D90 is the first x at which the integral of e
// from 0 to x reaches 0.9 of its integral over the whole coal.  Each element
// carries one stress, so the integral is piecewise linear and D90 is found
// between element edges; it is a smooth function of the model's parameters
// (the search needs that), independent of a threshold on a stress that in the
// laminated model decays without end, and does not depend on the element size
// beyond the resolution of the profile.
//
// Rule 2, the abutment-angle concept: the overburden over the panel between
// the rib and a line rising from it at the abutment angle beta from the
// vertical is carried by the solid coal, the rest by the gob.  Per side and
// unit length of panel, with gamma H the cover stress:
//   supercritical (W / 2 >= H tan beta): side abutment  L = gamma H^2 tan beta / 2
//   subcritical   (W / 2 <  H tan beta): side abutment  L = gamma (H W / 2 - W^2 / (8 tan beta))
// and the gob carries gamma H W / 2 - L.  The measure is the gob's share of
// the cover load over the half panel: sum of the gob elements' stresses over
// (their number x sigma0).
#pragma once

#include <vector>

namespace tavisk::calibrate {

// Feet per unit of a description's length unit ("ft", "in", "m").
double FeetPerUnit(const char* lengthUnit);

// 5 sqrt(H) feet for a depth of H feet.
double EmpiricalExtentFeet(double depthFeet);

// The share of the cover load over a panel of width W at depth H (any one
// length unit) that its gob carries by the abutment-angle concept, for an
// abutment angle of `betaDegrees` (0 < beta < 90); in (0, 1].
double GobLoadShareRule(double depth, double panelWidth, double betaDegrees);
// Whether the panel is supercritical for that angle (W / 2 >= H tan beta).
bool Supercritical(double depth, double panelWidth, double betaDegrees);

struct AbutmentMeasures {
    double abutmentLoad = 0; // integral of the excess over the coal (stress x length, per unit length of panel)
    double extent = 0;       // D90, from the rib
    double peakStress = 0;   // largest coal stress
    double gobShare = 0;     // gob load / cover load over the gob
    double gobLoad = 0;      // sum of gob stress x element width (per unit length of panel)
};

// The measures of one row of stresses: `gob` from the panel's centre line to
// the rib, `coal` from the rib outwards, elements of width `width`, in-situ
// stress `sigma0` > 0.  Throws FatalError (status 1) when there is no gob or
// no coal, or when the coal carries no abutment load (its integrated excess is
// not positive), since then no extent can be measured.
AbutmentMeasures MeasureAbutment(const std::vector<double>& gob, const std::vector<double>& coal, double width,
                                 double sigma0);

} // namespace tavisk::calibrate

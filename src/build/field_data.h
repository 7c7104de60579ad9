// Material properties from a few field values, by the empirical rules of the
// public pillar-design literature (sources and ranges: docs/engineering-inputs.md).
//
// Coal.  The peak vertical stress a coal pillar carries rises from the rib
// inwards as
//     sigma(x) = S1 (0.64 + 2.16 x / h)
// (S1 the in-situ coal strength, h the seam height, x the distance from the
// nearest rib), up to the limit of the confined core.  Over a rectangular
// pillar w x l this gradient averages to the pillar strength formula
// S1 (0.64 + 0.54 w/h - 0.18 w^2/(l h)) exactly, so an element takes the
// gradient's mean over its own area: an element of ring i (i element widths
// in from an opening) the mean over x in [(i-1) w, i w]; a diagonal element
// of ring i (ring i - 1 or the opening on an X side and a Y side: at a
// corner, x is the distance to the nearer of two ribs) the mean of the
// gradient of min(x, y) over its square, which is lower.  The core beyond
// the last ring takes the limit.  Every element's peak strain is its peak
// stress over the coal modulus.
//
// Post-peak behaviour follows confinement.  Only the unconfined skin of the
// rib, x < h/6 (where the gradient is below S1), softens: an element that
// reaches into it takes as residual the mean over its area of
// r(x) sigma(x), r rising from the given residual ratio at the face to 1 at
// h/6, and reaches it at the given multiple of its peak strain; the rest of
// the graded coal keeps its peak stress (elastic-plastic, slope 0), and the
// core is elastic-plastic with the core's plastic modulus (0 or hardening).
// Elastic-plastic coal (its plastic modulus 0 or hardening) gives every
// ring its plastic modulus.  The derivation and its check against the
// formula: docs/validation.md.
//
// Gob.  The caved gob follows the hyperbolic curve
//     sigma(eps) = E0 eps / (1 - eps / eps_m),   eps_m = (b - 1) / b
// (b the bulking factor) in the strain of the caved column, whose height is
// b / (b - 1) seam heights, so that full closure of the seam compacts the gob
// to eps_m; that ratio is the laws' gob height factor.  The chosen gob law is
// fitted to the curve at kGobSamples strains evenly spaced up to the strain
// at which the gob carries the cover stress; its errors are relative stress
// errors at those points.
//
// All values in the input file's units (inches and psi, or metres and
// pascals); the callers have checked them.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tavisk::build {

// ---- coal ----
struct CoalFieldData {
    double strength = 0;         // S1, in-situ strength
    double seamHeight = 0;       // h
    double modulus = 0;          // coal modulus
    bool softening = true;       // strain-softening (type 2), else elastic-plastic (type 3)
    double residual = 0;         // softening: residual stress / peak stress
    double residualStrainRatio = 0; // softening: residual strain / peak strain
    double plasticModulus = 0;   // elastic-plastic: slope beyond the peak
    double coreLimit = 0;        // cap on the peak stress; 0: the default, sigma(4 h)
    double corePlasticModulus = 0; // slope of the core beyond its peak (>= 0)
    bool coreModulusGiven = false;
    double cornerConfinement = -1; // > 0: ring-1 corner at sigma(c w / 2) instead of its area mean
    int maxRings = 0;            // 0: as many rings as it takes to reach the core limit
    double poissonsRatio = 0.3;  // echoed only
};

// The gradient: peak stress at distance x from the rib.
double RibGradientStress(double strength, double x, double seamHeight);
// The default limit of the confined core: the gradient at four seam heights
// in (a pillar eight heights wide, the widest of the strength formula's data).
double DefaultCoreLimit(double strength, double seamHeight);
// Depth of the unconfined skin of the rib that softens: where the gradient
// reaches S1.
double SofteningDepth(double seamHeight);

// One graded material: its law type (2 or 3) and five values.
struct CoalLaw {
    int type = 3;
    std::array<double, 5> values{};
    double Peak() const { return values[0]; }
};

struct GradedCoal {
    std::vector<CoalLaw> rings;     // ring 1 (touching the opening), 2, ...
    std::vector<CoalLaw> diagonals; // the diagonal element of each ring; [0] is the corner
    CoalLaw core;                   // beyond the last ring
    const CoalLaw& Corner() const { return diagonals[0]; }
};
GradedCoal GradeCoal(const CoalFieldData& coal, double element);

// ---- gob ----
inline constexpr int kGobSamples = 20;

struct GobFieldData {
    int type = 5;              // 4 bi-linear, 5 strain-hardening or 6 linear elastic gob
    double bulking = 0;        // b > 1
    double initialModulus = 0; // E0; 0: from finalModulus
    double finalModulus = 0;   // tangent modulus at the cover stress, when E0 is not given
    double coverStress = 0;    // what the gob carries at the depth
    double poissonsRatio = 0.25;
};

double HyperbolicGobStress(double e0, double maxStrain, double strain);
// E0 of the curve whose tangent modulus at `stress` is `finalModulus`; 0 when
// no curve has so low a final modulus (it must be at least 4 stress / eps_m).
double InitialModulusFromFinal(double finalModulus, double maxStrain, double stress);

struct GobFit {
    int type = 0;
    std::array<double, 5> values{};
    double e0 = 0, maxStrain = 0, coverStrain = 0, heightFactor = 0;
    std::vector<double> strains; // gob strains of the sample points
    std::vector<double> curve;   // the hyperbolic curve there
    std::vector<double> fitted;  // the fitted law there
    double maxError = 0, rmsError = 0; // relative to the curve
};
// The best fit reached (the least largest relative stress error the search
// finds); the caller judges whether its error is acceptable.  E0 must be known (given or
// from InitialModulusFromFinal).
GobFit FitGob(const GobFieldData& gob);

} // namespace tavisk::build

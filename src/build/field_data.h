// Material properties from a few field values, by the empirical rules of the
// public pillar-design literature (sources and ranges: docs/engineering-inputs.md).
//
// Coal.  The peak vertical stress a coal pillar carries rises from the rib
// inwards as
//     sigma(x) = S1 (0.78 + 1.74 x / h)
// (S1 the in-situ coal strength, h the seam height, x the distance from the
// rib), up to the limit of the confined core.  Ring i of a graded rib (the
// elements i element widths in from an opening) takes sigma at its centre,
// x = (i - 1/2) w; the core beyond the last ring takes the limit.  A corner
// element is exposed on two sides: the confinement that builds up inwards
// from one face is shared with the other, so it gains only a fraction
// (`cornerConfinement`, default 1/2) of the rib element's 1.74 x / h.  Every
// ring's peak strain is its peak stress over the coal modulus.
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
    double cornerConfinement = 0.5;
    int maxRings = 0;            // 0: as many rings as it takes to reach the core limit
    double poissonsRatio = 0.3;  // echoed only
};

// The gradient: peak stress at distance x from the rib.
double RibGradientStress(double strength, double x, double seamHeight);
// The default limit of the confined core: the gradient at four seam heights
// in (a pillar eight heights wide, the widest of the strength formula's data).
double DefaultCoreLimit(double strength, double seamHeight);

struct GradedCoal {
    std::vector<double> rings; // peak stress of ring 1 (touching the opening), 2, ...
    double corner = 0;         // ring-1 corner element
    double core = 0;           // beyond the last ring
};
GradedCoal GradeCoal(const CoalFieldData& coal, double element);

// The input file's material type (2 or 3) and five values of a coal of the
// given peak stress.
int CoalLawType(const CoalFieldData& coal);
std::array<double, 5> CoalValues(const CoalFieldData& coal, double peakStress);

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

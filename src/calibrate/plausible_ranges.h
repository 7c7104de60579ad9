// What a calibration may plausibly reach: the ranges the search keeps to.
//
// Gob initial modulus.  The published estimate from the caved rock's uniaxial
// strength sigma_c and the bulking factor b (Yavuz 2004),
//     E0 = 10.39 sigma_c^1.042 / b^7.7   (MPa),
// over the strengths of coal-measure roof rocks, weak mudstones to strong
// sandstones, 5 to 150 MPa.  A fixed range in psi would not do: the same E0
// means a weak rock at a small bulking factor and a very strong one at a
// large one (at b = 1.3, E0 = 73 000 psi implies sigma_c of about 290 MPa).
//
// Lamination thickness.  The side abutment's extent scales with
// sqrt(t E h / E_coal) (the plate's characteristic length, t the lamination,
// E the rock mass modulus, E_coal the coal's initial stiffness, h the seam
// height), so a range of laminations is a range of abutment lengths only for
// a stated modulus ratio and seam height.  The range is 10 to 200 ft for
// E / E_coal = 10 and h = 7 ft; for another model it scales by
// (10 / (E / E_coal)) (7 ft / h), which spans the same abutment lengths.
#pragma once

namespace tavisk::calibrate {

struct Range {
    double low = 0, high = 0;
};

inline constexpr Range kRockStrengthMPa{5, 150};
inline constexpr Range kLaminationFeet{10, 200};
inline constexpr double kReferenceModulusRatio = 10; // E / E_coal of kLaminationFeet
inline constexpr double kReferenceSeamFeet = 7;      // h of kLaminationFeet

// E0 (MPa) of a gob of caved rock of strength sigma_c (MPa) and bulking b.
double GobModulusEstimateMPa(double rockStrengthMPa, double bulking);
// The rock strength (MPa) that the estimate needs for E0 (MPa) at bulking b.
double RockStrengthForGobModulusMPa(double modulusMPa, double bulking);

// The plausible lamination (ft) for a rock-to-coal modulus ratio E / E_coal
// and a seam height (ft).
Range LaminationRangeFeet(double modulusRatio, double seamHeightFeet);

} // namespace tavisk::calibrate

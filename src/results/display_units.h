// The units a user reads results in.
//
// The input file holds lengths in inches (unit systems 0 and 1) or metres (2
// and 3) and stresses in psi or Pa; the result files hold what the unit
// system asks for (feet and psi for unit system 1, MPa for 3).  Maps,
// profiles, exports and the pillar table show coordinates in the length unit
// of the result files (feet for unit system 1) and large values with a prefix
// (MPa rather than 1e+06 Pa); the result files themselves keep their format.
#pragma once

#include <string>

struct DisplayUnit {
    std::string label; // "ft", "MPa", ...; "" when unknown
    double factor = 1; // display value = held value x factor
};

// The unit of model coordinates and element widths, from the values the input
// file holds: inches (0), feet (1, x 1/12), metres (2, 3).  An unknown unit
// system (-1) keeps the values and has no label.
DisplayUnit CoordinateUnit(int unitSystem);

// The unit a result column is shown in, from the unit its file gives and the
// largest magnitude of the values to show: "Pa" becomes "kPa" or "MPa",
// "Joules" "kJ" or "MJ", when the values are large; other units stay.
DisplayUnit ReadableUnit(const std::string& fileUnit, double largestMagnitude);

// The text a build prints: per step and seam the elements of every material,
// the mined area, and per named area its extraction ratio and the
// tributary-area estimate of the pillar stress; for generated pillars the
// drawn sizes against the rasterised ones, with a warning where an entry or
// crosscut no longer separates two pillars; for pillars drawn as areas the
// lines of MeasureDrawnSizes (drawn_sizes.h).  Lengths and stresses are in the
// description's units.
#pragma once

#include <string>
#include <vector>

namespace tavisk::build {

struct BuiltModel;
struct DrawnSizes;

std::string Summary(const BuiltModel& b, const DrawnSizes& sizes);

// Warnings found while comparing drawn and rasterised generated pillars.
std::vector<std::string> PillarWarnings(const BuiltModel& b);

} // namespace tavisk::build

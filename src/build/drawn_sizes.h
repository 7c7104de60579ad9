// Drawn against rasterised pillar and entry sizes, for plans drawn as areas
// (layers, inline rectangles and polygons), where the builder knows no sizes.
//
// For every step and seam the drawn plan is sampled again on a raster k times
// finer than the elements (k = 8; 4, 2 or 1 when a seam would need more than
// 8 million fine cells), with the builder's own rule: a fine cell takes a
// change when its centre lies inside the change's region.  Openings are
// mined and gob, as in the element raster.
//   - Pillars are the 4-connected regions of unmined coal on the fine raster
//     that do not touch the grid's edge (what touches it is solid coal).
//     Each is matched with the 4-connected coal region of the element raster
//     it overlaps most; two drawn regions matched with one rasterised region
//     have lost the entry or crosscut between them.
//   - Sizes are measured along the pillar's principal axes (the grid axes
//     for rectangles lined up with the grid): extent of the cell centres plus
//     one cell, so a drawn size is exact to w / k along the grid axes.
//   - An entry is the opening run on the fine raster from a pillar's east
//     (north) side, along the row (column) through the pillar's middle, to
//     the next pillar; its rasterised width is the opening run of the
//     element row (column) through the run's midpoint (0 where it vanished).
// Pillars made by the `entries` generator keep their own check (summary.cpp)
// and are left out here.
#pragma once

#include <string>
#include <vector>

namespace tavisk::build {

struct BuiltModel;

struct DrawnSizes {
    // [step][seam]: summary lines (each ending in a newline) and warnings
    // (each once, at the first step that shows it, prefixed by that step).
    std::vector<std::vector<std::string>> text;
    std::vector<std::string> warnings;
};

DrawnSizes MeasureDrawnSizes(const BuiltModel& b);

} // namespace tavisk::build

// Varying seam height from a raster, and the abutment-extent check.
//
// Seam height.  The engine's strain is closure over the seam's one thickness
// h_ref, but a coal of local height h reaches a given strain of its own at
// h / h_ref times the closure.  So a coal law written for true strain is, in
// the engine's strain, the same law with every strain multiplied by
// f = h / h_ref and every modulus (stress per strain) divided by f.  Each
// element takes the height of the raster cell under its centre; heights are
// grouped into classes (the seam's class edges, a class width, or by default
// as many equal classes between the least and the greatest height as the 52
// material codes allow, at most 10), and a class stands for the mean height
// of its elements.  Every coal material (not mined, not gob) on the seam gets
// one variant per class it occurs in; a coal from field data is regraded
// with the class height (the rib-to-core gradient uses h) before the strains
// are scaled.  A variant equal to its material is the material itself.
//
// Abutment extent.  The side abutment of a working reaches about 5 sqrt(H)
// feet into the solid (H the depth in feet).  Where the solid coal between
// the outermost opening of any step and a grid edge that is not a symmetry
// edge is narrower, the edge carries load the real rock would spread
// further; that is worth a warning, not a refusal.
#pragma once

#include "build/build_model.h"

#include <string>
#include <vector>

namespace tavisk::build {

// Replaces the codes of every seam with a height grid by its classes'
// variants, adding the variants to the materials and a summary line per
// seam.  Throws FatalError (MB2) for a raster that cannot be read, does not
// cover the seam's element centres, has no data or a non-positive height
// under an element; and (MB1) when the variants need more than 52 materials.
void ApplySeamHeights(BuiltModel& built);

// The abutment extent 5 sqrt(H) ft of a seam at depth H, in file units.
double AbutmentExtent(const Description& d, double depth);

// One warning per seam and edge where the solid coal is narrower than the
// abutment extent (only when the description asks for the check).
std::vector<std::string> AbutmentWarnings(const BuiltModel& built);

} // namespace tavisk::build

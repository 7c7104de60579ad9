// Writing a built model: the input file through the engine's input writer,
// the topographic file (.top) from the DEM, and the check that the engine's
// reader reads the input file back to the same codes.
#pragma once

#include "build/build_model.h"

#include <string>

class StepCodes;

namespace tavisk::build {

// The input file's path for a description: MODEL.toml -> MODEL.inp.
std::string DefaultInputPath(const std::string& descriptionPath);

// Whether `path` names a model description (it ends in ".toml") rather than
// an input file.
bool IsDescriptionPath(const std::string& path);

// The codes of every step and seam in the input file's order, as the writer
// takes them.
StepCodes CodesOf(const BuiltModel& built);

// The loading stage of each step of a schedule, for the pillar table: the
// text of MODEL_stages.txt, written beside MODEL.inp; "" when no step has one.
std::string StagesText(const BuiltModel& built);

// The strength and local height of every material made from [[coal]] field
// data, for the pillar table's Mark-Bieniawski strength: the text of
// MODEL_field_coal.txt, written beside MODEL.inp; "" without such coal.
std::string FieldCoalsText(const BuiltModel& built);

// MODEL.inp -> MODEL_stages.txt and MODEL.top, the other files a build writes.
std::string StagesPath(const std::string& inputPath);
std::string TopPath(const std::string& inputPath);

// Writes the input file (and, with topography, the .top next to it, and the
// schedule's MODEL_stages.txt) each through a temporary file renamed into
// place; the input file is read back by the reader before its rename.
// Throws FatalError (MB4) naming the file when a file cannot be written or
// does not read back; the previous file is then unchanged and nothing is
// deleted.
void WriteBuiltModel(const BuiltModel& built, const std::string& inputPath);

// The ground-surface heights of the topographic blocks from the DEM: block
// (i, j) takes the DEM's value at the block centre by bilinear interpolation
// between the DEM's cell centres; heights are above seam 1, as the .top
// file holds them: the DEM height plus seam 1's nominal depth, or, with a
// seam-elevation grid, the local cover (surface - seam, sampled alike).
// Throws FatalError (MB2) for a raster that cannot be read or does not cover
// the block centres, a block on a no-data cell, or seam 1 at or above the
// surface; nothing is written before this has succeeded.
std::string TopFileText(const BuiltModel& built);

} // namespace tavisk::build

// The per-element material table of one seam for the SOR sweep with the laws
// inside it (sor_kernel.h).
#pragma once

#include "solver/sor_kernel.h"

struct ElementGrid;
struct MaterialTable;
class Notices;

namespace tavisk::sor {

// Resolves the material of every element of an nx x ny code grid once, with
// the prepared law of each material of the table.
// Returns false when some element has a code that ElementStress rejects (or
// the grid is not the model's m_numX x m_numY), so that the caller evaluates
// the stresses with ElementStress and the error is raised exactly where it
// raises it.  Only the code characters themselves are converted, so no
// conversion message is shown here.
bool BuildLawTable(const ElementGrid& grid, const MaterialTable& materials, Notices& notices, char** codes, int nx,
                   int ny, LawTable& table);

} // namespace tavisk::sor

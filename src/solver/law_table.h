// The per-element material table of one seam for the SOR sweep with the laws
// inside it (sor_kernel.h).
#pragma once

#include "solver/sor_kernel.h"

class CModelDat;

namespace tavisk::sor {

// Resolves the material of every element of an nx x ny code grid once.
// Returns false when some element has a code that ElementStress rejects (or
// the grid is not the model's m_numX x m_numY), so that the caller evaluates
// the stresses with ElementStress and the error is raised exactly where it
// raises it.  Only the code characters themselves are converted, so no
// conversion message is shown here.
bool BuildLawTable(CModelDat& model, char** codes, int nx, int ny, LawTable& table);

} // namespace tavisk::sor

// Topographic overburden stresses (topo_stress.cpp) and the operations on
// their files (topo_files.cpp).
#pragma once

#include "core/model_dat.h"
#include "solver/seam_kernels.h"

#include <cstdio>

// Fills m_overburdenGrid of every seam with the datum overburden plus the
// topographic stress: read from the .tpo cache when it still fits the model,
// otherwise solved from the .top grid (TopoSOR), carried down to each seam with
// the stress kernel and saved to the .tpo.  Logs to the report.
void CalcTopoStress(CModelDat& model, const SeamKernels& kernels, std::FILE* report);

// The plate equation of the topographic load T on the topographic grid, solved
// for U by SOR; returns the number of sweeps.
int TopoSOR(CModelDat& model, double** U, int nx, int ny, double width, double** T, std::FILE* report);

// The .top input grid: read (showing the failure text; returns its code), and
// its echo in the report.
int ReadTopoInput(CModelDat& model);
int PrintTopoInput(const CModelDat& model, std::FILE* report);

// The .tpo cache of topographic stresses: written after a calculation, read
// instead of one.  Return 0, or the code of the failure they have shown.
int PrintTopoStress(CModelDat& model);
int ReadTopoStress(CModelDat& model);

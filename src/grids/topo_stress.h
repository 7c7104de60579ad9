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
// Contract: reads the files' names, the grid, the seams, the rock mass, the
// SOR controls and the units (the cache key names them all), so it takes the
// whole model; writes the .top/.tpo paths, the topographic grid (released
// again) and the overburden grids, which the caller has allocated.
void CalcTopoStress(CModelDat& model, const SeamKernels& kernels, std::FILE* report);

// The plate equation of the topographic load T on the topographic grid,
//     (lambda E / 2) (U_xx + U_yy) = T,
// solved for U (with a zero ghost border, never written) by SOR with the
// run's relaxation factor, criterion and iteration limit; returns the number
// of sweeps and stops with TSOR1 at the limit.
int TopoSOR(const RockMass& rock, const RunControl& control, ProgressDisplay& progress, double** U, int nx, int ny,
            double width, double** T, std::FILE* report);

// The .top input grid: read (showing the failure text; returns its code), and
// its echo in the report.
int ReadTopoInput(ModelFiles& files, TopoGrid& topo, Notices& notices);
void PrintTopoInput(const TopoGrid& topo, std::FILE* report);

// The .tpo cache of topographic stresses: written after a calculation, read
// instead of one.  Return 0, or the code of the failure they have shown.
// Writing reads nearly the whole model (the cache key), reading sets the
// .tpo path and fills the overburden grids of the seams.
int PrintTopoStress(CModelDat& model);
int ReadTopoStress(ModelFiles& files, const ElementGrid& grid, const SeamSet& seams, TopoGrid& topo, RunGrids& grids,
                   Notices& notices);

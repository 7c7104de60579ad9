// Literal reference implementations of the seam solver's hot paths: the
// element stress walk, the two-pass seam SOR (element stresses, then the
// sweep), the windowed stress projection and the displacement projection,
// written as plain loops in the order of the formulas, one exponential per
// source-target pair.  Tests compare the production kernels against them and
// the benchmarks time them side by side.  They make the same display and
// console calls as the model operations.
#pragma once

#include "core/model_dat.h"

#include <cstdio>

namespace reference {

// The element stress walk with the laws written out, CodeToIndex per element.
void ElementStress(CModelDat& m, double** disp, double** stress, char** codes, double thickness);

// One literal sweep (boundary conditions, then the Gauss-Seidel update of
// every element) with the element stresses already in `stress`; fault = the
// model's fault rectangle when true.  Returns the signed largest change and
// updates (X, Y) where it changes.
double Sweep(CModelDat& m, double** disp, int nx, int ny, double width, double** stress, double** overburden,
             double** mirror, double** interseam, bool fault, int& X, int& Y);

// The whole seam solve, two passes per sweep: ElementStress, then Sweep.
int SeamSOR(CModelDat& m, double** disp, char** codes, int s, int nx, int ny, double width, double thickness,
            double** stress, double** overburden, double** mirror, double** interseam, std::FILE* report,
            bool fault);

// The projections read E and lambda of the rock mass, show their progress on
// the display and (the displacements) write their console lines.
void InterseamStress(const RockMass& rock, ProgressDisplay& display, double** src, int nbx, int nby, double a,
                     double srcX, double srcY, double** dst, int nx, int ny, double e, double dstX, double dstY,
                     double h, int mirror);

void RemoteDisplacements(const RockMass& rock, ProgressDisplay& display, Notices& notices, double** src, int nsx,
                         int nsy, double a, double srcX, double srcY, double** dst, int nx, int ny, double e,
                         double dstX, double dstY, double h, int mirror);

} // namespace reference

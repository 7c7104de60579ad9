// The stress and displacement transfer between seams through the layered
// overburden, with their progress reports; the kernels themselves are in
// solver/projection.h.
//
// InterseamStress adds to dst the stress of the source convergences at the
// vertical separation h (mirror: the image source of a free surface, with
// opposite sign).  RemoteDisplacements adds the vertical displacements (and
// writes a console line every tenth source column).  Both read E and lambda
// of the rock mass and the thread count of the run control, show their
// progress on the display, and never write src (a mirror source is negated
// inside the kernel, not in place).
//
// RemoteStrains turns a field of remote displacements W (cells of width x)
// into slopes S = dW/dx and horizontal strains
//
//     eps = -sign(W) sign(kappa) sqrt(0.024 |kappa|),   kappa = d2W/dx2,
//
// an empirical relation in which the square of the strain grows with the
// curvature: eps^2 = c |kappa| with c = 0.024 m.  Because c is a length in
// metres, slopes and curvatures are taken in metres (kappa in 1/m) whatever
// the unit system: inch grids (unit systems 0 and 1) are converted there and
// back, and W is scaled back on return.  The edge columns (rows) copy their
// neighbours, where no central difference exists.  With threads other than 1
// (0: every core) the columns are split over threads (solver/column_parts.h);
// every value is the same double as on one thread.
#pragma once

#include "core/model_dat.h"
#include "solver/projection.h"

void InterseamStress(const RockMass& rock, const RunControl& control, ProgressDisplay& display,
                     const tavisk::projection::Grid& src, const tavisk::projection::Grid& dst, double h, bool mirror);
void RemoteDisplacements(const RockMass& rock, const RunControl& control, ProgressDisplay& display,
                         Notices& notices, const tavisk::projection::Grid& src, const tavisk::projection::Grid& dst,
                         double h, bool mirror);
void RemoteStrains(const ResultUnits& units, int nx, int ny, double** W, double x, double** SX, double** SY,
                   double** EX, double** EY, int threads = 1);

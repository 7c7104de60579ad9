// The stress and displacement transfer between seams through the layered
// overburden, with their progress reports; the kernels themselves are in
// solver/projection.h.
//
// InterseamStress adds to dst the stress of the source convergences at the
// vertical separation h (mirror: the image source of a free surface, with
// opposite sign).  RemoteDisplacements adds the vertical displacements.  Both
// read E and lambda of the rock mass and show their progress on the model's
// display; neither writes src.
//
// RemoteStrains turns a field of remote displacements W (cells of width x)
// into slopes S = dW/dx and horizontal strains
//
//     eps = -sign(W) sign(kappa) sqrt(0.024 |kappa|),   kappa = d2W/dx2 (1/m),
//
// the empirical relation between ground curvature and horizontal strain of
// subsidence engineering: strain of the order of the curvature times a
// length, with 0.024 m the constant that calibrates it.  Slopes and
// curvatures are taken in metres, so inch grids (unit systems 0 and 1) are
// converted there and back; W is unchanged on return.
#pragma once

#include "core/model_dat.h"
#include "solver/projection.h"

void InterseamStress(const CModelDat& model, const tavisk::projection::Grid& src,
                     const tavisk::projection::Grid& dst, double h, bool mirror);
void RemoteDisplacements(const CModelDat& model, const tavisk::projection::Grid& src,
                         const tavisk::projection::Grid& dst, double h, bool mirror);
void RemoteStrains(const ResultUnits& units, int nx, int ny, double** W, double x, double** SX, double** SY,
                   double** EX, double** EY);

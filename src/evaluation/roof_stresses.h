// Roof bending stresses over one seam.
//
//     X = (t E / 4) d2w/dx2 + E eps_x,   Y = (t E / 4) d2w/dy2 + E eps_y,
//
// in difference form f (w[i-1][j] - 2 w[i][j] + w[i+1][j]), f = t E / (4 width^2),
// t the layer thickness, E the rock modulus, eps the remote strains (only when
// they are calculated).  Compression is the larger of X and Y, tension the
// smaller, and the maximum the one of larger magnitude (tension on a tie).
//
// Contract: reads the convergence grid of seam s with its ghost border as the
// seam SOR left it and, with remote strains on, the seam's remote strain grids;
// overwrites the five roof grids of seam s over 1..NX x 1..NY.  With threads
// other than 1 (0: every core) the columns are split over threads
// (solver/column_parts.h); every value is the same double as on one thread.
#pragma once

struct RockMass;
struct ElementGrid;
struct ModelOptions;
struct RunGrids;

void RoofStresses(const RockMass& rock, const ElementGrid& grid, const ModelOptions& options, RunGrids& grids, int s,
                  int threads = 1);

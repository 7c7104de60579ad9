// Off-seam planes: displacements, slopes and strains on horizontal grids away
// from the seams (off_seam.cpp says how).
#pragma once

#include "core/model_dat.h"
#include "solver/seam_kernels.h"

// Sums the displacements every seam (and its image, with surface effects)
// induces on each off-seam plane, derives slopes and strains, and writes the
// plane's file .of1, .of2, ... (anew at step 1, appended later).
//
//     W_p(x, y) = sum over seams s of D_s(h = Z_s - Z_p) [+ D_s(h = -Z_s - Z_p), the image],
//
// D_s the displacement kernel of seam s (solver/projection.h), then slopes and
// strains as RemoteStrains (solver/transfer.h) has them.
//
// Contract: reads nearly the whole model (file names, grid, seams, rock mass,
// step count, options, off-seam planes, units and the step's convergences), so
// it takes all of it; writes m_offSeamPath and the five off-seam grids, which
// the caller has allocated (InitializeData).  Throws FatalError OSD1/OSD2.
void OffSeamDisplacements(CModelDat& model, const SeamKernels& kernels, int step);

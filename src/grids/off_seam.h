// Off-seam planes: displacements, slopes and strains on horizontal grids away
// from the seams (off_seam.cpp says how).
#pragma once

#include "core/model_dat.h"
#include "solver/seam_kernels.h"

// Sums the displacements every seam (and its image, with surface effects)
// induces on each off-seam plane, derives slopes and strains, and writes the
// plane's file .of1, .of2, ... (anew at step 1, appended later).  Reads the
// convergences of the step; throws FatalError OSD1/OSD2.  Returns 0.
int OffSeamDisplacements(CModelDat& model, const SeamKernels& kernels, int step);

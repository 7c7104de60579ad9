// RunModel: one complete run of a model that has been read and echoed.
//
// Preparation (grids, report, topographic stresses), then for every mining
// step: read the step's codes, solve every seam once, couple the seams on the
// detail levels 3 down to 0, run the evaluation phases that are switched on,
// and write the step's profile tables and result files; at the end the final
// profile and the total time.
//
// Contract: the model was read (it holds its codes) and its m_pDlg and
// m_pNotices are set; m_pDlg->m_runStartTime is the front end's start time.
// Writes the report (appended to the echo), the step's result files and the
// secondary files; the model's run grids are released on return, also when a
// FatalError (SOR1, ES2, a file cut short, the user quitting) unwinds it.
// `kernels` are the seam solve and projections (tests pass the literal ones).
#pragma once

#include "core/model_dat.h"
#include "solver/seam_kernels.h"

void RunModel(CModelDat& model, const SeamKernels& kernels = FastKernels());

// The profile tables of the report: per step one table per seam with the
// solution loops, SOR iterations and whole seconds of every detail level, and
// at the end of the run the topographic and off-seam times and the table of
// the run totals.
#pragma once

#include "core/model_dat.h"

#include <cstdio>

// "Profile Information for Step n" and the table of every seam; adds each
// seam's counters into the run totals (record 0 of m_profile) as it prints them.
void PrintProfile(const SeamSet& seams, RunState& state, int step, std::FILE* report);

// The topographic and off-seam times (when those phases ran) and the table of
// the run totals.
void PrintFinalProfile(const ModelOptions& options, const OffSeamGrid& offSeam, const RunState& state,
                       std::FILE* report);

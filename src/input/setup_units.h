// SetupUnits: the unit labels and factors of the result files and their two
// column-header lines (m_resultHeader, m_resultUnits), from the unit system,
// the number of seams and the options.  Throws FatalError "Unit Code Out of
// Range in Input File - PU1" (status 1) for a unit system outside 0..3: the
// result files cannot be labelled, the program cannot go on.
#pragma once

struct ResultUnits;
struct SeamSet;
struct ModelOptions;

void SetupUnits(ResultUnits& units, const SeamSet& seams, const ModelOptions& options);

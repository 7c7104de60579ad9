// Whether the result files next to a model may be shown as its results.
//
// The run record (input/run_record.h) says which run wrote them and from
// which files.  Results are trusted when the record exists, matches the model
// as it is on disk now, and says the run is complete.  The complete steps of
// a run that was interrupted, failed or is still going can be shown, marked
// as such; a seam whose result file could not be written is never shown.
// Everything else is refused unless the user forces it, and then the picture
// carries a warning.
#pragma once

#include "results/model_files.h"

#include <string>
#include <vector>

struct ResultsTrust {
    bool usable = false;    // may be shown (perhaps marked)
    std::string refusal;    // why not, when !usable
    std::string warning;    // to show on the picture; "" for a complete, matching run
    int lastStep = 0;       // the last step that may be shown; 0: every step in the files
    std::vector<std::string> notWritten; // result files (names) the run could not write

    // Refusal text for a seam's file the run could not write, or for a step
    // beyond the complete ones; "" when it may be shown.
    std::string RefuseSeam(const ModelPaths& paths, int seam) const;
    std::string RefuseStep(int step) const;
};

// Reads and checks the record of the model; with `force`, results that would
// be refused are usable with a warning instead.
ResultsTrust CheckResultsRecord(const ModelPaths& paths, bool force);

// The export command of the command line: `tavisk export MODEL.inp --format
// vtk|asc`, with optional limits to one seam, one step or one column.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct ExportOptions {
    std::string modelPath;      // the model's input file
    std::string format;         // "vtk" (also "vti") or "asc" (also "esri")
    std::optional<int> seam;    // every seam when empty
    std::optional<int> step;    // every step when empty
    std::optional<int> plane;   // an off-seam plane instead of the seams
    std::string column;         // every column when empty
    std::string outputFolder;   // the model's folder when empty (created when missing)
    bool force = false;         // export results the run record does not vouch for
};

// Writes the export files next to the model and their paths to `out`, one a
// line.  Only results the run record vouches for are exported (see
// run_record_check.h): the complete steps of an unfinished run, never a seam
// whose file the run could not write; `force` exports unvouched results with
// a warning.  Returns 0 on success; 1 with a message on `err` for an unknown
// format, missing or truncated result files, a seam, step or column that does
// not exist, or a file that could not be written.  Notes (an input file that
// could not be read, so the elevation is 0) go to `err` too.
int RunExportCommand(const ExportOptions& options, std::ostream& out, std::ostream& err);

// The design outputs of a finished run: the pillar table MODEL_pillars.csv
// and, with `summary`, the run summary MODEL_summary.txt, also written to
// `out`.  Yield pillars are read from the sidecar MODEL_yield_pillars.txt
// when it exists.  Returns 0 when every file was written; 1 with a message
// on `err` (prefixed by `command`) otherwise, and no file is left half
// written.
struct DesignOptions {
    std::string modelPath;
    bool summary = true;
    std::vector<double> thresholds = {1.0, 1.5};
    int threads = 0; // for reading the result files back (0: every hardware thread)
};
int RunDesignOutputs(const DesignOptions& options, const std::string& command, std::ostream& out,
                     std::ostream& err);

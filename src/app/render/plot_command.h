// The plot command of the command line: `tavisk plot MODEL.inp [--seam S]
// [--step N] [--column NAME] [-o FILE.png]`, and the map of a model's results
// that it draws, for the window's results view as well.
#pragma once

#include "app/render/map_render.h"
#include "results/model_results.h"
#include "results/run_record_check.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline constexpr int kMinPlotWidth = 300;
inline constexpr int kMinPlotHeight = 200;

struct PlotOptions {
    std::string modelPath;     // the model's input file
    int seam = 1;
    std::optional<int> step;   // the last step when empty
    std::string column;        // the three base columns side by side when empty
    std::string outputPath;    // DefaultPlotPath(...) when empty
    // Picture size in pixels, at least kMinPlotWidth x kMinPlotHeight; both 0
    // choose it from the grid's shape.
    int width = 0, height = 0;
    double safetyFactorMax = 3.0;
    // Show results the run record does not vouch for, with a warning on the picture.
    bool force = false;
};

// <folder><title>_seam<s>_step<n>.png, or ..._step<n>_<column slug>.png for
// one column.
std::string DefaultPlotPath(const ModelPaths& paths, int seam, int step, const std::string& column);

// What RenderResultsMap drew, and where it came from.
struct ResultsMap {
    RenderedMap rendered;
    int seam = 0, step = 0;
    std::vector<std::string> columns; // the columns drawn
    std::vector<std::string> notes;   // e.g. why no mined-out outline could be drawn
};

// Draws one column (by any name FindColumn takes), or the three base columns
// when `column` is empty, of a seam at a step (the last when empty).  Throws
// FatalError (status 1) for a seam, step or column that does not exist and
// for a result file that is missing, truncated or malformed.  Needs a
// QGuiApplication (see map_render.h).
ResultsMap RenderResultsMap(const ModelResults& results, int seam, std::optional<int> step,
                                      const std::string& column, const MapStyle& style = {});

// The same, limited by what the run record vouches for: a seam whose file the
// run could not write and a step the run did not complete are refused; the
// default step is the last complete one; the trust's warning is drawn on the
// picture.
ResultsMap RenderTrustedMap(const ModelResults& results, const ResultsTrust& trust, int seam, std::optional<int> step,
                            const std::string& column, MapStyle style = {});

// Draws the map and saves it as PNG; writes the picture's path to `out`.
// Returns 0 on success; 1 with a message on `err` for bad input (missing or
// truncated result files, a seam, step or column that does not exist, a
// picture size below the minimum) or a picture that could not be written.
// Notes (no mined-out outline because the step's code file is missing) go to
// `err` without failing.  Creates an offscreen QGuiApplication for the call
// when the process has none.
int RunPlotCommand(const PlotOptions& options, std::ostream& out, std::ostream& err);

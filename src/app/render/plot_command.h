// The plot command of the command line: `tavisk plot MODEL.inp [--seam S]
// [--step N] [--column NAME] [-o FILE.png]`, and the map of a model's results
// that it draws, for the window's results view as well.
#pragma once

#include "app/render/map_render.h"
#include "results/model_results.h"
#include "results/profile_line.h"
#include "results/run_record_check.h"

#include <optional>
#include <utility>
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
    // Map the change from this step to the plotted one (a scale centred on 0).
    std::optional<int> differenceFrom;
    // Draw an off-seam plane instead of a seam.
    std::optional<int> plane;
    // Label every pillar of the pillar table with its id and stress factor.
    bool pillarLabels = false;
    // Show results the run record does not vouch for, with a warning on the picture.
    bool force = false;
};

// <folder><title>_seam<s>_step<n>.png, or ..._step<n>_<column slug>.png for
// one column.
std::string DefaultPlotPath(const ModelPaths& paths, int seam, int step, const std::string& column);
// The same for the other kinds of map: <title>_plane<p>_step<n>..., and
// "_change-from<m>" before ".png" for a difference.
std::string DefaultPlotPath(const ModelPaths& paths, const PlotOptions& options, int step, const std::string& column);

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
// With `differenceFrom`, the change from that step to `step` of the
// column (one column only); with a plane (from 1), the off-seam plane's
// grid instead of the seam's.
ResultsMap RenderResultsMap(const ModelResults& results, int seam, std::optional<int> step, const std::string& column,
                            const MapStyle& style = {}, std::optional<int> differenceFrom = {}, int plane = 0);

// Labels for the pillars of the pillar table at a seam and step: "#id" and
// the stress factor (or "no factor"), at the pillar's centroid in the map's
// length unit.  Abutments get none.  Throws FatalError like the readers.
std::vector<MapLabel> PillarLabels(const ModelResults& results, int seam, int step);

// The same, limited by what the run record vouches for: a seam whose file the
// run could not write and a step the run did not complete are refused; the
// default step is the last complete one; the trust's warning is drawn on the
// picture.
ResultsMap RenderTrustedMap(const ModelResults& results, const ResultsTrust& trust, int seam, std::optional<int> step,
                            const std::string& column, MapStyle style = {}, std::optional<int> differenceFrom = {},
                            int plane = 0);

// Draws the map and saves it as PNG; writes the picture's path to `out`.
// Returns 0 on success; 1 with a message on `err` for bad input (missing or
// truncated result files, a seam, step or column that does not exist, a
// picture size below the minimum) or a picture that could not be written.
// Notes (no mined-out outline because the step's code file is missing) go to
// `err` without failing.  Creates an offscreen QGuiApplication for the call
// when the process has none.
int RunPlotCommand(const PlotOptions& options, std::ostream& out, std::ostream& err);

// tavisk profile MODEL.inp --from X1,Y1 --to X2,Y2 [--column C] [--steps ...]
// [--seam S | --plane P] [-o PREFIX]: PREFIX.csv and PREFIX.png.
struct ProfileOptions {
    std::string modelPath;
    ProfileRequest request;
    std::string prefix; // <folder><title>_profile_seam<s>_<column slug> when empty
};

// Writes both files and their paths to `out`; returns 0, or 1 with a message
// on `err` for bad input (a line outside the grid, a step, seam, plane or
// column that does not exist) or a file that could not be written; then
// neither file is left behind.
int RunProfileCommand(const ProfileOptions& options, std::ostream& out, std::ostream& err);

// Writes PREFIX.csv and PREFIX.png of a profile made elsewhere (the
// calibration's abutment profile); returns their paths.  Throws FatalError;
// when the picture fails the table is removed too.  Creates an offscreen
// QGuiApplication for the call when the process has none.
std::pair<std::string, std::string> WriteProfileFiles(const Profile& profile, const std::string& prefix);

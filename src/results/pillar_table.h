// The pillar table: every pillar of a seam at every step of a finished run,
// found the way an engineer sees pillars, with its size, its load history,
// its yielded ribs and elastic core, and its strength and safety factor.
//
// Finding.  Mined-out elements and gob (material types 4..6) are both
// excavation; a pillar is a maximal set of coal elements (types 1..3)
// connected through shared edges.  (The run's own pillar finder counts gob as
// unmined, so a barrier, the gob beside it and the solid coal beyond form one
// "pillar" without a factor there; its result files keep that.)  A region
// that touches an edge of the grid that is not a symmetry edge, or that
// reaches all four edges, is joined to the unmined solid coal around the
// workings: it is listed as the abutment, with no factor.  A pillar that a
// symmetry edge cuts is a half (one edge) or a quarter (two) of the true
// pillar: its true area, width and length are mirrored; a region that
// reaches two opposite symmetry edges runs on without end (a continuous
// rib) and has no true area or length.
//
// Strength.  The strength and the two factors are computed by
// PillarCurvePeak and PillarFactors, the functions of the run's pillar
// factor, from the pillar's material counts and its average stress and
// strain (convergence over seam thickness).  A pillar that holds linear
// elastic coal (type 1) has no peak and no factor, as in the run.
//
// Identity.  A pillar keeps its id from step to step while its element set
// stays the same; the step in which that set first appeared is the step it
// was formed, and its load then is the formed load.
//
// Every quantity of a PillarRecord is in the units the input file holds
// (lengths in inches or metres, stresses in psi or Pa); WritePillarCsv
// converts them for the user.
#pragma once

#include "core/model_dat.h"
#include "results/model_results.h"

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

// A rectangle of elements (inclusive) of one seam that the model's
// description marks as yield pillars.
struct YieldPillarTag {
    int seam = 1;
    int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
    bool Contains(int s, int x, int y) const { return s == seam && x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The sidecar file of yield-pillar tags next to a model: <title>_yield_pillars.txt.
std::string YieldPillarTagPath(const ModelPaths& paths);
// Reads the tags: one rectangle a line, "seam, x1, y1, x2, y2" (element
// numbers, commas or blanks between them); blank lines and lines starting
// with '#' are skipped.  A missing file is no tag at all; a line that is not
// five whole numbers in range fails with the file and line.
std::vector<YieldPillarTag> ReadYieldPillarTags(const std::string& path, int seams, int nx, int ny);

struct PillarSeam;

// The sidecar file of field-data coal next to a model, <title>_field_coal.txt,
// written by `tavisk build`: one material a line, "material, S1, local
// height" (material numbered from 1, values in the input file's units).
std::string FieldCoalPath(const ModelPaths& paths);
// Reads it into seam.fieldStrength and seam.fieldHeight.  A missing file is
// no field coal at all; a line that is not a material number and two
// positive values fails with the file and line.
void ReadFieldCoals(const std::string& path, int numMaterials, PillarSeam& seam);

// The sidecar file of loading stages next to a model: <title>_stages.txt,
// written by `tavisk build` from a schedule's step tags.
std::string StepStagePath(const ModelPaths& paths);
// Reads the stages: one step a line, "step, stage" (the stage is the rest of
// the line, e.g. "headgate; tailgate"); blank lines and lines starting with
// '#' are skipped.  A missing file is no stage at all; a line without a step
// number from 1 to `steps` fails with the file and line.
std::map<int, std::string> ReadStepStages(const std::string& path, int steps);

// The grid of one seam and what pillar finding needs from the model.
struct PillarSeam {
    int seam = 1;
    int nx = 0, ny = 0;
    double width = 0;                // element width
    double originX = 0, originY = 0; // south-west corner of element (1, 1)
    double thickness = 0;            // seam height
    bool symNorth = false, symEast = false, symSouth = false, symWest = false;
    MaterialTable materials;
    std::vector<YieldPillarTag> yieldTags;
    // Per material (empty, or kMaxMaterials long): the in-situ strength S1
    // and local seam height of coal made from field data, 0 for any other.
    std::vector<double> fieldStrength, fieldHeight;
};

// One step of one seam; grids with entry (y - 1) * nx + (x - 1).
struct PillarStepData {
    int step = 0;
    std::vector<char> codes;
    std::vector<double> convergence;
    std::vector<double> stress;
    std::vector<double> multiSeamStress; // empty when the model has no such column
};

// Sides of a pillar, for the yielded width from each rib.
enum PillarSide { kNorth = 0, kEast = 1, kSouth = 2, kWest = 3 };

inline constexpr double kNaNValue = std::numeric_limits<double>::quiet_NaN();

struct PillarRecord {
    int seam = 0, step = 0, id = 0;
    bool abutment = false;
    int elements = 0;
    int xFirst = 0, xLast = 0, yFirst = 0, yLast = 0; // element bounding box
    int mirrorX = 1, mirrorY = 1;                      // 2: mirrored at a symmetry edge; 0: continuous
    double width = 0, length = 0;                      // of the true pillar; 0 when continuous
    double area = 0, trueArea = 0;                     // trueArea 0 when continuous
    double centroidX = 0, centroidY = 0;               // of the modelled elements
    double minX = 0, maxX = 0, minY = 0, maxY = 0;     // bounding box in model coordinates
    double meanStress = 0, peakStress = 0, load = 0;   // load of the modelled elements
    int formedStep = 0;
    double formedLoad = 0;
    double yieldedFraction = 0;
    double ribYield[4] = {0, 0, 0, 0}; // by PillarSide; NaN where a symmetry edge is (no rib)
    double coreWidth = 0;              // of the true pillar
    double multiSeamStress = 0;        // mean; NaN without the column
    bool hasFactor = false;
    // strength at strengthStrain: the averaged curve's peak, or where it has
    // none (noPeak) at the last break point below strain 1.  stressFactor is
    // strength / mean stress before the peak and the strain factor past it
    // (as the run's factor); the table leaves "stress SF" empty there.
    double strength = 0, strengthStrain = 0, stressFactor = 0, strainFactor = 0;
    bool noPeak = false;
    bool PastPeak() const { return hasFactor && strainFactor < 1.0; }
    // A pillar wholly of field-data coal: the mean local seam height of its
    // elements and the Mark-Bieniawski strength
    // S1 (0.64 + 0.54 w/h - 0.18 w^2/(l h)) of its true width and length
    // (a continuous pillar a strip; an irregular one w = 4 A / perimeter);
    // NaN otherwise.
    double localHeight = kNaNValue, empiricalStrength = kNaNValue;
    bool yieldPillar = false;
    bool elasticCoal = false; // holds linear elastic coal: no peak
    std::string stage;        // the step's loading stage ("" without a stage file)

    double WidthToHeight(double thickness) const { return width / thickness; }
    std::string Flags() const;
};

// Finds the pillars of one seam step by step; feed the steps in order.
class PillarHistory {
public:
    explicit PillarHistory(PillarSeam seam);
    std::vector<PillarRecord> AddStep(const PillarStepData& data);
    const PillarSeam& Seam() const { return m_seam; }

private:
    struct Region;
    PillarSeam m_seam;
    std::vector<int> m_prevLabel; // region index of each element at the previous step, -1 for excavation
    std::vector<PillarRecord> m_prev;
    int m_nextId = 1;
};

// Shown every step's values as the pillar table reads them (seam by seam,
// step by step), so that another answer from the same steps needs no second
// parse of the result files.
using StepValuesVisitor = std::function<void(int seam, const ResultFile& file, const ResultStep& values)>;

// The pillar table of a finished run: every seam, every step.  Needs the
// input file (materials, seam heights, edges) besides the result and step
// code files; fails with a clear message when any is missing or does not fit.
// The steps are read back on `threads` threads (0: every hardware thread).
std::vector<PillarRecord> PillarTable(const ModelResults& results, const std::vector<YieldPillarTag>& tags,
                                      const StepValuesVisitor& alsoVisit = {}, int threads = 0);

// <folder><title>_pillars.csv
std::string PillarTablePath(const ModelPaths& paths);

// The table as CSV in the user's units; fails when the file cannot be
// written completely (nothing is left behind then).  A `note` (the table of
// a run that did not end) goes first, as a line starting with "# ".
void WritePillarCsv(const std::string& path, const std::vector<PillarRecord>& records,
                    const ModelInfo& info, const std::string& note = {});

// Units of the table for a unit system: lengths, stresses and loads, and
// the factors from the input file's values.
struct PillarUnits {
    std::string length, stress, load;
    double lengthFactor = 1, stressFactor = 1, loadFactor = 1;
};
PillarUnits PillarTableUnits(int unitSystem);

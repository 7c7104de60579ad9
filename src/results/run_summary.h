// The run summary: per seam and step, the answers an engineer looks for
// first.  The largest convergence and vertical stress with their element
// and coordinates, the lowest pillar safety factors (of the pillar table's
// pillars) with their ids, the number of pillars below each threshold (yield
// pillars, which are meant to be below 1, counted apart) and the energy
// released in the step.  Built from the result files and the pillar table of
// a finished run; written as MODEL_summary.txt and shown at the end of
// `tavisk run`.
#pragma once

#include "results/model_results.h"
#include "results/pillar_table.h"

#include <string>
#include <vector>

inline const std::vector<double> kDefaultSafetyThresholds = {1.0, 1.5};

// A largest value and where it is.
struct SummaryPeak {
    double value = 0; // in the result file's unit
    int x = 0, y = 0; // the element
    double modelX = 0, modelY = 0; // its centre, in the input file's length unit
};

struct StepSummary {
    int seam = 0, step = 0;
    SummaryPeak convergence, stress;
    int pillars = 0, yieldPillars = 0, abutments = 0;
    // The pillars with a factor, lowest stress factor first (at most five).
    std::vector<PillarRecord> lowest;
    // Per threshold: pillars (not tagged as yield pillars) whose stress factor
    // is below it, and yield pillars below it.
    std::vector<int> below, yieldBelow;
    bool hasEnergy = false;
    double releasedEnergy = 0; // sum of "Total Energy Released", the file's unit
};

struct RunSummary {
    std::string title, inputPath;
    int unitSystem = -1;
    std::string convergenceUnit, stressUnit, energyUnit; // of the result files
    std::vector<double> thresholds;
    std::vector<StepSummary> steps;
};

// The summary built beside another pass over the steps (the pillar table's),
// so that each step is parsed once: AddStep with every step of every seam in
// order, then Finish with the pillar table.  Holds one StepSummary per step,
// never a step's values.
class RunSummaryBuilder {
public:
    // Thresholds must be positive and finite; fails otherwise.
    RunSummaryBuilder(const ModelResults& results, const std::vector<double>& thresholds);
    // The peaks and the released energy of one step of a seam; fails for a
    // file with fewer than the three base columns.
    void AddStep(int seam, const ResultFile& file, const ResultStep& values);
    // The pillar counts of every step added; the builder is spent.
    RunSummary Finish(const std::vector<PillarRecord>& pillars);

private:
    const ModelResults& m_results;
    RunSummary m_sum;
};

// The summary, reading every step itself.  Thresholds must be positive and
// finite; fails otherwise.
RunSummary SummariseRun(const ModelResults& results, const std::vector<PillarRecord>& pillars,
                                  const std::vector<double>& thresholds);

// The summary as text in the user's units.
std::string SummaryText(const RunSummary& summary);

// <folder><title>_summary.txt
std::string SummaryPath(const ModelPaths& paths);

// "1,1.5" -> {1, 1.5}; fails for anything but positive numbers.
std::vector<double> ParseThresholds(const std::string& text);

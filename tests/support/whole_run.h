// Whole runs with the literal kernels: LiteralModel runs the engine with the
// reference seam solve and projections in place of the fast ones, TwoSeamModel
// describes a two-seam model for such runs, RunModelIn runs a model file in its
// folder, and CompareResultFiles checks the result files of two runs against
// each other value by value to five significant digits.
#pragma once

#include "core/model_dat.h"
#include "core/notices.h"
#include "solver/seam_kernels.h"
#include "support/inp_builder.h"

#include <cstdio>
#include <string>
#include <vector>

// The literal reference kernels of reference_kernels.h in place of the fast
// ones, for whole runs (RunModelIn) to compare against.
class LiteralKernels : public SeamKernels {
public:
    using Grid = tavisk::projection::Grid;
    int SeamSOR(CModelDat& m, const SeamSolve& solve, std::FILE* report) const override;
    int SeamSORFault(CModelDat& m, const SeamSolve& solve, std::FILE* report) const override;
    bool SolvesBeside() const override { return false; }
    void InterseamStress(const RockMass& rock, const RunControl& control, ProgressDisplay& display, const Grid& src,
                         const Grid& dst, double h, bool mirror) const override;
    void RemoteDisplacements(const RockMass& rock, const RunControl& control, ProgressDisplay& display,
                             Notices& notices, const Grid& src, const Grid& dst, double h, bool mirror) const override;
};

// Notices that drop everything (console text of a long run is not kept).
class QuietNotices : public Notices {
public:
    std::vector<std::string> boxes;
    void MessageBox(const std::string& text) override { boxes.push_back(text); }
    void StandardOutput(const std::string&) override {}
};

// Two n x n seams, 10 m elements, metres and pascals (the two-seam model of
// scripts/make_perf_model.py): room-and-pillar workings in the upper seam
// 60 m deep (20 m rooms on 60 m centres over the middle three fifths of the
// grid), longwall panels 250 m wide in the lower seam 100 m deep, their gate
// roads driven in step 1 and the panels extracted in `steps` - 1 equal
// advances (bi-linear gob behind an open face).  Surface effects and remote
// strains on.
InpBuilder TwoSeamModel(int n, int steps);

// Reads, echoes and runs the model file `inp` with `model` (a SilentDisplay and
// a QuietNotices are attached); returns the total of the SOR iterations of the
// run.  Throws FatalError as the run does.
long RunModelIn(CModelDat& model, const std::string& inp, const SeamKernels& kernels = FastKernels());

// The result files of a run (every file in the folder but the report .out and
// the input .inp), by name.
std::vector<std::string> ResultFileNames(const std::string& folder);

// Compares two result files line by line and field by field (comma-separated):
// text must be equal, numbers must be equal as printed or differ by at most
// one unit in the fifth significant digit.  Returns "" when they agree, else
// the number of differing values, the first of them, and the largest
// difference relative to the largest magnitude of its column (which tells
// rounding noise in a value near zero from a real difference).
std::string CompareResultFiles(const std::string& a, const std::string& b);

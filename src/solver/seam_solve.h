// The solve of one seam's convergences by successive over-relaxation.
//
// The convergence w of a seam of thickness t under the laminated overburden
// obeys the plate equation
//
//     (lambda E / 2) (w_xx + w_yy) = sigma(w) - sigma_ob - sigma_mi - sigma_is
//
// with sigma(w) the element stress of its material law, sigma_ob the
// overburden (or topographic) stress and sigma_mi, sigma_is the mirror-image
// and interseam stresses of the current detail level.  On the element grid
// of width a the five-point form is solved by Gauss-Seidel sweeps with
// over-relaxation omega (solver/sor_kernel.h) until the largest change of a
// sweep is at most the convergence criterion.
//
// Contract: the solve reads most of the model, so it takes all of it: the
// rock mass (E, lambda), the material table, the element grid (size, symmetry
// edges), the run control (relaxation factor, criterion, iteration limit,
// threads), the fault rectangle (SeamSORFault), the step and level of the run
// state (for messages), the progress display and the notices.  The caller has
// read the model and initialised the run grids; disp carries a ghost border.
// SeamSOR writes disp and the element stresses (loads.stress), the pair of
// largest changes m_sorMaxChange[seam], the ES1a count and the report's
// iteration lines every 100 sweeps; it throws FatalError for SOR1 (iteration
// limit), SOR2 (divergence) and the element-stress errors.
//
// A solve that runs beside other seams' solves (see SeamSolve::beside) reads
// the model as above but writes nothing of it other than its own seam's
// grids and m_sorMaxChange[seam]: its display, notices, ES1a count and thread
// count are its own.
#pragma once

#include "core/model_dat.h"
#include "solver/sweep_pipeline.h"

#include <cstdio>
#include <optional>

// What one seam's solves keep from one solve to the next (SeamSolve::kept):
// the planner's choice between one thread and several, the row bands' split
// and the column halves' edge, each fitted to this seam's speeds, the
// pipeline's buffers, and the law table of the seam's codes.  A run solves a
// seam dozens of times, many of them in a few sweeps; a solve that started
// from nothing probed one thread before it chose two, touched fresh pages for
// its buffers and resolved every element's law again, which on a 600-square
// seam cost as much as seven sweeps.  None of it changes a number.
struct SeamSweeps {
    std::optional<tavisk::sor::SweepPlanner> planner;
    tavisk::sor::BandSplit split;
    std::optional<tavisk::sor::SweepPipeline> pipeline;
    // The law table of the seam's codes and whether BuildLawTable accepted
    // them; no answer yet: the next solve builds it.
    tavisk::sor::LawTable table;
    std::optional<bool> tableAccepted;

    // Ready for a solve of nx x ny elements on `threads` requested threads:
    // kept when the last solve was of the same, else made anew.
    void Fit(int threads, int nx, int ny)
    {
        if (planner && threads == m_threads && nx == m_nx && ny == m_ny) return;
        planner.emplace(threads, nx, ny);
        split = {};
        pipeline.emplace(nx);
        tableAccepted.reset();
        m_threads = threads;
        m_nx = nx;
        m_ny = ny;
    }

    // The seam's material codes have changed (a new step): the next solve
    // builds the law table again.
    void CodesChanged() { tableAccepted.reset(); }

    // Gives back the memory kept between solves (the pipeline's undo buffer,
    // up to half a convergence grid and half a stress grid, and the law
    // table), keeping what was learnt: for the phases after a step's solves,
    // which use the most memory of the step.
    void Release()
    {
        if (pipeline) pipeline->Release();
        table = {};
        tableAccepted.reset();
    }

private:
    int m_threads = 0, m_nx = 0, m_ny = 0;
};

// One seam solve: where the grids are and what the seam is.
struct SeamSolve {
    double** disp = nullptr;    // [0..nx+1][0..ny+1] convergence, solved in place
    char** codes = nullptr;     // [1..nx][1..ny] material codes of the step
    int seam = 0;               // slot s of the seam, for m_sorMaxChange and messages
    int nx = 0, ny = 0;
    double width = 0;           // element width a
    double thickness = 0;       // seam thickness t
    tavisk::sor::Loads loads;   // stress is written; the other three are read

    // For a solve beside other seams' solves: where it shows its progress,
    // tells its notices and counts its roof-floor contacts (m_es1aCount), and
    // the threads of its sweeps, and the threads of the other seams' solves
    // that have finished and lend themselves.  Null: the model's own display,
    // notices and run state, and its thread setting.
    struct Beside {
        ProgressDisplay* display = nullptr;
        Notices* notices = nullptr;
        RunState* counts = nullptr;
        int threads = 1;
        tavisk::threads::Lenders* lenders = nullptr;
    };
    const Beside* beside = nullptr;

    // Kept from this seam's last solve (see SeamSweeps); null: the solve
    // starts from nothing.
    SeamSweeps* kept = nullptr;
};

// Returns the number of sweeps.  SeamSORFault cuts the coupling across the
// model's fault rectangle.
int SeamSOR(CModelDat& model, const SeamSolve& solve, std::FILE* report);
int SeamSORFault(CModelDat& model, const SeamSolve& solve, std::FILE* report);

// Mirrors the edge elements of w into its ghost border on the symmetry edges.
void ApplyBoundaryConditions(const ElementGrid& grid, double** w);

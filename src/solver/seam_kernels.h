// SeamKernels: the hot kernels of a run — the seam solve and the two
// projections — behind one interface.
//
// The run driver, the topographic phase and the off-seam phase reach these
// kernels only through a SeamKernels, so that tests and benchmarks can run
// the whole engine on the literal reference kernels (tests/support) and
// compare every result file.  FastKernels() is the one the program uses.
#pragma once

#include "solver/seam_solve.h"
#include "solver/transfer.h"

class SeamKernels {
public:
    virtual ~SeamKernels() = default;
    virtual int SeamSOR(CModelDat& model, const SeamSolve& solve, std::FILE* report) const
    {
        return ::SeamSOR(model, solve, report);
    }
    virtual int SeamSORFault(CModelDat& model, const SeamSolve& solve, std::FILE* report) const
    {
        return ::SeamSORFault(model, solve, report);
    }
    // Whether SeamSOR and SeamSORFault honour SeamSolve::beside (its own
    // display, notices, counts and threads), so that the run driver may solve
    // several seams at once.
    virtual bool SolvesBeside() const { return true; }
    virtual void InterseamStress(const RockMass& rock, const RunControl& control, ProgressDisplay& display,
                                 const tavisk::projection::Grid& src, const tavisk::projection::Grid& dst, double h,
                                 bool mirror) const
    {
        ::InterseamStress(rock, control, display, src, dst, h, mirror);
    }
    virtual void RemoteDisplacements(const RockMass& rock, const RunControl& control, ProgressDisplay& display,
                                     Notices& notices, const tavisk::projection::Grid& src,
                                     const tavisk::projection::Grid& dst, double h, bool mirror) const
    {
        ::RemoteDisplacements(rock, control, display, notices, src, dst, h, mirror);
    }
};

inline const SeamKernels& FastKernels()
{
    static const SeamKernels kernels;
    return kernels;
}

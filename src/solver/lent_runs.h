// When a seam solved beside others borrows a thread lent by another seam's
// solve (threads::Lenders) for a run of its sweeps pipelined on two threads.
//
// A lent run comes back to the seam's own thread after kSweeps sweeps, so that
// the run's display, when it is the thread lent, shows progress as often as a
// solve on it does (every hundredth sweep).  A lent run whose sweeps took
// longer than the seam's own one-thread sweeps (the machine's other work took
// the lent core away) stops the borrowing for the next kSweeps sweeps, as the
// sweep planner's probes keep a seam solved alone on one thread.  Which
// thread sweeps never changes a number; this only chooses.
#pragma once

#include "core/threads.h"

namespace tavisk::sor {

class LentRuns {
public:
    static constexpr int kSweeps = 100;

    // lenders null, or a seam that does not suit two threads: never lent.
    LentRuns(threads::Lenders* lenders, bool suits) : m_lenders(suits ? lenders : nullptr) {}
    threads::Lenders* Lenders() const { return m_lenders; }
    // True when the next sweeps are a lent run: a lent thread is borrowed,
    // and the caller runs its sweeps with it (Lenders::RunPair).
    bool Borrow() { return m_lenders != nullptr && m_pause <= 0 && m_lenders->Free() && m_lenders->Borrow(); }
    // A lent run of `sweeps` took `seconds`.
    void Lent(double seconds, int sweeps)
    {
        if (sweeps > 0 && m_alone > 0.0 && seconds / sweeps > m_alone) m_pause = kSweeps;
    }
    // The seam's own thread took `seconds` for `sweeps` sweeps.
    void Alone(double seconds, int sweeps)
    {
        if (sweeps <= 0) return;
        const double each = seconds / sweeps;
        m_alone = m_alone > 0.0 ? 0.75 * m_alone + 0.25 * each : each;
        m_pause -= sweeps;
    }

private:
    threads::Lenders* m_lenders;
    double m_alone = 0.0; // seconds a sweep on the seam's own thread, smoothed
    int m_pause = 0;      // sweeps before the next borrowing
};

} // namespace tavisk::sor

// Ctrl-C and termination signals during `tavisk run`: the run stops cleanly
// at its next safe point instead of dying with half-written files.
//
// StopSignals installs handlers for SIGINT and SIGTERM while it lives (and
// puts the previous ones back when it goes); a handler only notes the signal.
// A second signal of the same kind gets the default action (the handlers are
// one-shot), so a run that does not reach a safe point can still be killed.
//
// StoppableDisplay passes every display operation on to the display it wraps;
// where the engine reports the elapsed time (after every timed phase, every
// 100 SOR sweeps and every projection row: points where unwinding loses
// nothing but the step in hand) it throws RunInterrupted once a signal was
// noted.  The run driver then records the run as "interrupted" and the
// command exits with 128 + the signal's number.
#pragma once

#include "core/progress_display.h"

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal noted since the handlers were installed; 0 for none.
    static int Noted();
};

class StoppableDisplay : public ProgressDisplay {
public:
    explicit StoppableDisplay(ProgressDisplay& inner) : m_inner(inner) {}

    int SetPhaseText(std::string text) override { return m_inner.SetPhaseText(std::move(text)); }
    int SetStep(int n) override { return m_inner.SetStep(n); }
    int SetPrimarySeam(int n) override { return m_inner.SetPrimarySeam(n); }
    int SetSecondarySeam(int n) override { return m_inner.SetSecondarySeam(n); }
    int SetDetailLevel(int n) override { return m_inner.SetDetailLevel(n); }
    int SetIteration(int n, float change) override { return m_inner.SetIteration(n, change); }
    int SetElapsedTime(std::int64_t seconds) override;
    int SetGridline(int row, int position) override { return m_inner.SetGridline(row, position); }
    int BeginSORDisplay() override { return m_inner.BeginSORDisplay(); }
    int EndSORDisplay() override { return m_inner.EndSORDisplay(); }
    int BeginSeamDisplay() override { return m_inner.BeginSeamDisplay(); }
    int EndRunDisplay() override { return m_inner.EndRunDisplay(); }
    int BeginProjectionDisplay() override { return m_inner.BeginProjectionDisplay(); }
    int EndProjectionDisplay() override { return m_inner.EndProjectionDisplay(); }
    int ShowStressProjection() override { return m_inner.ShowStressProjection(); }
    int ShowDisplacementProjection() override { return m_inner.ShowDisplacementProjection(); }

private:
    ProgressDisplay& m_inner;
};

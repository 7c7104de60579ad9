// ProgressDisplay: the sixteen operations through which the engine reports a
// run to whatever shows it (the window, the terminal, a test recorder).
//
// The engine calls these synchronously, on its own thread, exactly where the
// run driver, the solvers and the projections say; every operation returns 1
// and no caller looks at it.  SetElapsedTime is also the one place where a
// display may service its user interface during a run; if it sees a request to
// quit it throws FatalError::Quit(), which unwinds the run and makes the front
// end exit with status 0.
//
// Time: m_runStartTime is the front end's own start time (calendar seconds),
// set just before RunModel; the run driver uses it for the total running time.
// The run's clock (StartRunClock) is started by the run driver; the solvers and
// projections show the seconds since then through ShowElapsed, so no kernel
// keeps a clock of its own.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Calendar time in whole seconds: the unit of every time the run reports.
inline std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;

    virtual int SetPhaseText(std::string text) = 0;
    virtual int SetStep(int n) = 0;
    virtual int SetPrimarySeam(int n) = 0;
    virtual int SetSecondarySeam(int n) = 0;
    virtual int SetDetailLevel(int n) = 0;
    virtual int SetIteration(int n, float change) = 0;
    virtual int SetElapsedTime(std::int64_t seconds) = 0;
    virtual int SetGridline(int row, int position) = 0;
    virtual int BeginSORDisplay() = 0;
    virtual int EndSORDisplay() = 0;
    virtual int BeginSeamDisplay() = 0;
    virtual int EndRunDisplay() = 0;
    virtual int BeginProjectionDisplay() = 0;
    virtual int EndProjectionDisplay() = 0;
    virtual int ShowStressProjection() = 0;
    virtual int ShowDisplacementProjection() = 0;

    std::int64_t m_runStartTime = 0;

    void StartRunClock() { m_clockStart = NowSeconds(); }
    // Seconds since StartRunClock.
    std::int64_t RunSeconds() const { return NowSeconds() - m_clockStart; }
    void ShowElapsed() { SetElapsedTime(RunSeconds()); }

private:
    std::int64_t m_clockStart = 0;
};

// A display that shows nothing; for batch use and tests that do not look.
class SilentDisplay : public ProgressDisplay {
public:
    int SetPhaseText(std::string) override { return 1; }
    int SetStep(int) override { return 1; }
    int SetPrimarySeam(int) override { return 1; }
    int SetSecondarySeam(int) override { return 1; }
    int SetDetailLevel(int) override { return 1; }
    int SetIteration(int, float) override { return 1; }
    int SetElapsedTime(std::int64_t) override { return 1; }
    int SetGridline(int, int) override { return 1; }
    int BeginSORDisplay() override { return 1; }
    int EndSORDisplay() override { return 1; }
    int BeginSeamDisplay() override { return 1; }
    int EndRunDisplay() override { return 1; }
    int BeginProjectionDisplay() override { return 1; }
    int EndProjectionDisplay() override { return 1; }
    int ShowStressProjection() override { return 1; }
    int ShowDisplacementProjection() override { return 1; }
};

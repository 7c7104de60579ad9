// TerminalDisplay: the progress of a run as one live status line on a
// terminal (standard error of `tavisk run`).
//
// It keeps what the engine reports through the sixteen display operations
// (step, seams, detail level, SOR iteration and largest change, projection
// progress, elapsed time, phase) and redraws the line in place with a
// carriage return, at most ten times a second, cut to the terminal's width so
// that it never wraps.  ClearLine erases it before other text is written.
#pragma once

#include "core/progress_display.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

class TerminalDisplay : public ProgressDisplay {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // width 0: the width of the terminal behind `out` (80 when it has none).
    explicit TerminalDisplay(std::FILE* out, int width = 0, Clock clock = std::chrono::steady_clock::now);

    // The number of mining steps, shown as "Step n/N" (0: not shown).
    void SetTotalSteps(int steps) { m_totalSteps = steps; }

    // The status line as it would be drawn now (not cut to the width).
    std::string StatusLine() const;
    // Erases the status line if it is shown; the next update draws it again.
    void ClearLine();
    // The number of times the line has been drawn.
    int Redraws() const { return m_redraws; }

    int SetPhaseText(std::string text) override;
    int SetStep(int n) override;
    int SetPrimarySeam(int n) override;
    int SetSecondarySeam(int n) override;
    int SetDetailLevel(int n) override;
    int SetIteration(int n, float change) override;
    int SetElapsedTime(std::int64_t seconds) override;
    int SetGridline(int row, int position) override;
    int BeginSORDisplay() override;
    int EndSORDisplay() override;
    int BeginSeamDisplay() override;
    int EndRunDisplay() override;
    int BeginProjectionDisplay() override;
    int EndProjectionDisplay() override;
    int ShowStressProjection() override;
    int ShowDisplacementProjection() override;

private:
    // Redraws the line unless it was drawn less than a tenth of a second ago.
    void Update();
    int Width() const;

    std::FILE* m_out;
    int m_fixedWidth;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_lastDraw{};
    bool m_drawnOnce = false;
    bool m_lineShown = false;
    int m_redraws = 0;

    int m_totalSteps = 0;
    int m_step = 0;
    int m_primarySeam = 0;
    int m_secondarySeam = 0;
    int m_detailLevel = 3;
    bool m_seamShown = false;
    int m_iteration = 0;
    double m_change = 0.0;
    bool m_sorShown = false;
    bool m_changeKnown = false;
    int m_gridline = 0;
    int m_position = 0;
    bool m_projectionShown = false;
    bool m_displacementProjection = false;
    std::int64_t m_elapsed = 0;
    std::string m_phase;
};

/*
 * Turns progress reports from a calculation into one line of text that is redrawn in place on a
 * terminal. The setters and the Begin operations store their values in members and then call
 * Update, which throttles, builds the text through StatusLine, cuts it and writes it. The End and
 * Show operations only change a flag, so their effect appears at the next redraw. A throttled
 * update is not queued: its value waits in the members until a later call draws.
 */
#include "app/cli/terminal_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cinttypes>

namespace {

constexpr std::chrono::milliseconds kRedrawInterval{100};

// Formats seconds as h:mm:ss with hours unbounded: 3725 gives 1:02:05. Negative input counts as 0,
// which keeps minus signs out of the fields.
std::string Elapsed(std::int64_t seconds)
{
    if (seconds < 0) seconds = 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%" PRId64 ":%02d:%02d", seconds / 3600, static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return buf;
}

} // namespace

TerminalDisplay::TerminalDisplay(std::FILE* out, int width, Clock clock)
    : m_out(out), m_fixedWidth(width), m_clock(std::move(clock))
{
}

int TerminalDisplay::Width() const
{
    // A fixed width skips the terminal query. Otherwise the size is asked for at each drawing, so
    // a resized window is followed; the query fails when the output is redirected to a file.
    if (m_fixedWidth > 0) return m_fixedWidth;
    winsize ws{};
    if (ioctl(fileno(m_out), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

std::string TerminalDisplay::StatusLine() const
{
    std::string line;
    char buf[96];
    if (m_step > 0) {
        if (m_totalSteps > 0) std::snprintf(buf, sizeof buf, "Step %d/%d", m_step, m_totalSteps);
        else std::snprintf(buf, sizeof buf, "Step %d", m_step);
        line += buf;
    }
    // Puts the separator only between parts, so the line starts cleanly when no step has been set.
    auto add = [&line](const char* text) {
        if (!line.empty()) line += " | ";
        line += text;
    };
    // Both conditions are needed: BeginSeamDisplay sets the flag but zeroes the seam, so seam and
    // level stay hidden until a positive primary seam arrives.
    if (m_seamShown && m_primarySeam > 0) {
        if (m_secondarySeam > 0) std::snprintf(buf, sizeof buf, "Seam %d->%d", m_primarySeam, m_secondarySeam);
        else std::snprintf(buf, sizeof buf, "Seam %d", m_primarySeam);
        add(buf);
        std::snprintf(buf, sizeof buf, "Level %d", m_detailLevel);
        add(buf);
    }
    if (m_sorShown) {
        if (m_changeKnown) std::snprintf(buf, sizeof buf, "SOR %d, max change %.4g", m_iteration, m_change);
        else std::snprintf(buf, sizeof buf, "SOR %d", m_iteration);
        add(buf);
    }
    if (m_projectionShown) {
        std::snprintf(buf, sizeof buf, "%s row %d, %d%%",
                      m_displacementProjection ? "displacement projection" : "projection", m_gridline, m_position);
        add(buf);
    }
    // The elapsed time is added unconditionally, so the line is never empty. A phase of a single
    // blank counts as no phase.
    add(Elapsed(m_elapsed).c_str());
    if (!m_phase.empty() && m_phase != " ") add(m_phase.c_str());
    return line;
}

void TerminalDisplay::Update()
{
    const auto now = m_clock();
    // The flag lets the first drawing through whatever the clock says, since m_lastDraw holds no
    // real time until then.
    if (m_drawnOnce && now - m_lastDraw < kRedrawInterval) return;
    m_drawnOnce = true;
    m_lastDraw = now;
    std::string line = StatusLine();
    // One column stays free so that the cursor does not reach the edge and wrap: width 80 leaves
    // 79 characters. The floor of 1 keeps the subtraction from reaching zero.
    const std::size_t room = static_cast<std::size_t>(Width() > 1 ? Width() - 1 : 1);
    if (line.size() > room) line.resize(room);
    // Carriage return, the line, then erase whatever an earlier, longer line left.
    std::fprintf(m_out, "\r%s\x1b[K", line.c_str());
    std::fflush(m_out);
    m_lineShown = true;
    ++m_redraws;
}

void TerminalDisplay::ClearLine()
{
    if (!m_lineShown) return;
    std::fputs("\r\x1b[K", m_out);
    std::fflush(m_out);
    m_lineShown = false;
    m_drawnOnce = false; // the next update draws at once
}

int TerminalDisplay::SetPhaseText(std::string text)
{
    m_phase = std::move(text);
    Update();
    return 1;
}
int TerminalDisplay::SetStep(int n)
{
    m_step = n;
    Update();
    return 1;
}
int TerminalDisplay::SetPrimarySeam(int n)
{
    m_primarySeam = n;
    Update();
    return 1;
}
int TerminalDisplay::SetSecondarySeam(int n)
{
    m_secondarySeam = n;
    Update();
    return 1;
}
int TerminalDisplay::SetDetailLevel(int n)
{
    m_detailLevel = n;
    Update();
    return 1;
}
int TerminalDisplay::SetIteration(int n, float change)
{
    m_iteration = n;
    m_change = static_cast<double>(change);
    // From here on the change is shown beside the iteration; until this first report
    // BeginSORDisplay leaves just "SOR 1".
    m_changeKnown = true;
    Update();
    return 1;
}
int TerminalDisplay::SetElapsedTime(std::int64_t seconds)
{
    m_elapsed = seconds;
    Update();
    return 1;
}
int TerminalDisplay::SetGridline(int row, int position)
{
    m_gridline = row;
    m_position = position;
    m_projectionShown = true; // the remote displacements report rows without a begin
    Update();
    return 1;
}
int TerminalDisplay::BeginSORDisplay()
{
    m_iteration = 1;
    m_changeKnown = false;
    m_sorShown = true;
    Update();
    return 1;
}
int TerminalDisplay::EndSORDisplay()
{
    m_sorShown = false;
    return 1;
}
int TerminalDisplay::BeginSeamDisplay()
{
    m_primarySeam = 0;
    m_secondarySeam = 0;
    m_detailLevel = 3;
    m_seamShown = true;
    Update();
    return 1;
}
int TerminalDisplay::EndRunDisplay()
{
    m_seamShown = false;
    return 1;
}
int TerminalDisplay::BeginProjectionDisplay()
{
    m_gridline = 0;
    m_position = 10;
    m_projectionShown = true;
    Update();
    return 1;
}
int TerminalDisplay::EndProjectionDisplay()
{
    m_projectionShown = false;
    return 1;
}
int TerminalDisplay::ShowStressProjection()
{
    m_displacementProjection = false;
    return 1;
}
int TerminalDisplay::ShowDisplacementProjection()
{
    m_displacementProjection = true;
    return 1;
}

// CliNotices: the engine's notices on a terminal or in a batch job.
//
// Message boxes (the readers' failures, PES1, the front end's own errors and
// warnings) go to standard error.  The engine's console text can run to
// millions of lines (an ES1a warning with its location line for every element
// in roof-floor contact on every sweep, a line per ten rows of a remote
// displacement projection), so it is written only when `verbose` is set;
// otherwise every solve that produced ES1a warnings gets one summary line on
// standard output with their number.
//
// When a live status line is being drawn on the terminal, it is erased before
// anything else is written, so that messages never run into it.
#pragma once

#include "core/notices.h"

#include <cstdio>
#include <string>

class TerminalDisplay;

class CliNotices : public Notices {
public:
    CliNotices(std::FILE* out, std::FILE* err, bool verbose) : m_out(out), m_err(err), m_verbose(verbose) {}

    void SetStatusLine(TerminalDisplay* display) { m_statusLine = display; }
    // Quiet: the front end's own lines are not written, and the count of
    // ES1a warnings, a warning, goes to standard error.
    void SetQuiet(bool quiet) { m_quiet = quiet; }

    void MessageBox(const std::string& text) override;
    void StandardOutput(const std::string& text) override;
    void SolveFinished(int step, int seam, int level, int iterations, long es1aWarnings) override;

    // A line of the front end's own on standard output (a line end is added
    // when the text has none).
    void Print(const std::string& text);

private:
    void EraseStatusLine();

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_verbose;
    bool m_quiet = false;
    TerminalDisplay* m_statusLine = nullptr;
};

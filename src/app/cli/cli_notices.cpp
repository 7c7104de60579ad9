#include "app/cli/cli_notices.h"

#include "app/cli/terminal_display.h"

namespace {

void PutLine(std::FILE* f, const std::string& text)
{
    std::fputs(text.c_str(), f);
    if (text.empty() || text.back() != '\n') std::fputc('\n', f);
}

} // namespace

void CliNotices::EraseStatusLine()
{
    if (m_statusLine != nullptr) m_statusLine->ClearLine();
}

void CliNotices::MessageBox(const std::string& text)
{
    EraseStatusLine();
    std::fflush(m_out);
    PutLine(m_err, text);
    std::fflush(m_err);
}

void CliNotices::StandardOutput(const std::string& text)
{
    if (!m_verbose) return;
    EraseStatusLine();
    std::fputs(text.c_str(), m_out);
}

void CliNotices::SolveFinished(int step, int seam, int level, int /*iterations*/, long es1aWarnings)
{
    if (m_verbose || es1aWarnings <= 0) return;
    EraseStatusLine();
    std::FILE* to = m_quiet ? m_err : m_out;
    std::fprintf(to,
                 "Step %i, Seam %i, Level %i: %ld ES1a warnings (mined-out elements whose convergence exceeds the "
                 "seam thickness: roof and floor in contact); --verbose lists them\n",
                 step, seam, level, es1aWarnings);
    std::fflush(to);
}

void CliNotices::Print(const std::string& text)
{
    if (m_quiet) return;
    EraseStatusLine();
    PutLine(m_out, text);
    std::fflush(m_out);
}

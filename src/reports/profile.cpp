// Profile tables of the report: per step one table per seam with the solution
// loops, SOR iterations and whole seconds of every detail level, and at the
// end of the run the topographic and off-seam times and the table of the run
// totals.
//
// The run driver clears the seam records at the start of every step, so a
// seam's table covers that step alone; PrintProfile adds each seam's counters
// into the run totals (record 0) as it prints them, so the totals count every
// step exactly once.
#include "reports/profile.h"

#include <cstdio>

namespace {

const char* const kRule = "-----------------------------------------------------------------------\n";

// Writes one table for `p`; when `totals` is given, adds every level's
// counters of `p` into it while the rows are written.
void WriteProfileTable(std::FILE* report, const ProfileCounters& p, ProfileCounters* totals)
{
    std::fputs(kRule, report);
    std::fputs("|  Detail | Solution|   SOR   |   SOR   | Surface |InterSeam|  Total  |\n", report);
    std::fputs("|  Level  |  Loops  |  Iters. |  Secs.  |  Secs.  |  Secs.  |  Secs.  |\n", report);
    std::fputs(kRule, report);

    int sumLoops = 0, sumIterations = 0;
    std::int64_t sumSor = 0, sumSurface = 0, sumInterseam = 0, sumTotal = 0;
    for (int level = 3; level >= 0; --level) {
        const std::int64_t rowTotal = p.m_sorSeconds[level] + p.m_surfaceSeconds[level] + p.m_interseamSeconds[level];
        std::fprintf(report, "|   %2i    |  %5i  | %7i | %7i | %7i | %7i | %7i |\n", level, p.m_loops[level],
                     p.m_iterations[level], static_cast<int>(p.m_sorSeconds[level]),
                     static_cast<int>(p.m_surfaceSeconds[level]), static_cast<int>(p.m_interseamSeconds[level]),
                     static_cast<int>(rowTotal));
        sumLoops += p.m_loops[level];
        sumIterations += p.m_iterations[level];
        sumSor += p.m_sorSeconds[level];
        sumSurface += p.m_surfaceSeconds[level];
        sumInterseam += p.m_interseamSeconds[level];
        sumTotal += rowTotal;
        if (totals != nullptr) {
            totals->m_loops[level] += p.m_loops[level];
            totals->m_iterations[level] += p.m_iterations[level];
            totals->m_sorSeconds[level] += p.m_sorSeconds[level];
            totals->m_surfaceSeconds[level] += p.m_surfaceSeconds[level];
            totals->m_interseamSeconds[level] += p.m_interseamSeconds[level];
        }
    }

    std::fputs(kRule, report);
    std::fprintf(report, "             %5i    %7i   %7i   %7i   %7i   %7i  \n\n\n", sumLoops, sumIterations,
                 static_cast<int>(sumSor), static_cast<int>(sumSurface), static_cast<int>(sumInterseam),
                 static_cast<int>(sumTotal));
}

} // namespace

void PrintProfile(const SeamSet& seams, RunState& state, int step, std::FILE* report)
{
    std::fprintf(report, "Profile Information for Step %i\n\n", step);
    for (int s = 1; s <= seams.m_numSeams; ++s) {
        std::fprintf(report, "For Seam #%i --\n", s);
        WriteProfileTable(report, state.m_profile[s], &state.m_profile[0]);
    }
}

void PrintFinalProfile(const ModelOptions& options, const OffSeamGrid& offSeam, const RunState& state,
                       std::FILE* report)
{
    if (options.TopoOn())
        std::fprintf(report, "Total Time for Topographic Stress Calculations was %g secs.\n\n",
                     static_cast<double>(state.m_profile[0].m_topoSeconds));
    if (offSeam.m_numOffSeamPlanes >= 1)
        std::fprintf(report, "Total Time for Off-Seam Displacement Calculations was %g secs.\n\n",
                     static_cast<double>(state.m_profile[0].m_offSeamSeconds));
    std::fputs("Final Cumulative Profile Information for all Steps and Seams.\n", report);
    WriteProfileTable(report, state.m_profile[0], nullptr);
}

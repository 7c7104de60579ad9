// Profile tables of the report: the per-seam table of a step, its adding
// into the run totals, and the final profile.
#include "core/model_dat.h"
#include "reports/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// What `write` puts into a stream.
std::string Written(const std::function<void(std::FILE*)>& write)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    write(f);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

const std::string kRule = "-----------------------------------------------------------------------\n";
const std::string kHead = kRule +
                          "|  Detail | Solution|   SOR   |   SOR   | Surface |InterSeam|  Total  |\n"
                          "|  Level  |  Loops  |  Iters. |  Secs.  |  Secs.  |  Secs.  |  Secs.  |\n" +
                          kRule;

// A seam that took 12 s of SOR at level 3 and 30 s at level 0, with 4 s of
// surface effects and 7 s of interseam stresses at level 0.
ProfileCounters ExampleSeam()
{
    ProfileCounters p;
    p.m_loops[3] = 2;
    p.m_iterations[3] = 150;
    p.m_sorSeconds[3] = 12;
    p.m_loops[0] = 3;
    p.m_iterations[0] = 40;
    p.m_sorSeconds[0] = 30;
    p.m_surfaceSeconds[0] = 4;
    p.m_interseamSeconds[0] = 7;
    return p;
}

const std::string kExampleTable = kHead +
                                  "|    3    |      2  |     150 |      12 |       0 |       0 |      12 |\n"
                                  "|    2    |      0  |       0 |       0 |       0 |       0 |       0 |\n"
                                  "|    1    |      0  |       0 |       0 |       0 |       0 |       0 |\n"
                                  "|    0    |      3  |      40 |      30 |       4 |       7 |      41 |\n" +
                                  kRule +
                                  "                 5        190        42         4         7        53  \n\n\n";

TEST(ProfileTables, StepTableRowsTotalsAndAddingIntoTheRunTotals)
{
    CModelDat m;
    m.m_numSeams = 2;
    m.m_profile[1] = ExampleSeam();
    m.m_profile[2].m_loops[1] = 4;
    m.m_profile[2].m_iterations[1] = 9;
    m.m_profile[2].m_interseamSeconds[1] = 3;

    const std::string text = Written([&](std::FILE* f) { PrintProfile(m, m, 7, f); });

    const std::string seam2 = kHead +
                              "|    3    |      0  |       0 |       0 |       0 |       0 |       0 |\n"
                              "|    2    |      0  |       0 |       0 |       0 |       0 |       0 |\n"
                              "|    1    |      4  |       9 |       0 |       0 |       3 |       3 |\n"
                              "|    0    |      0  |       0 |       0 |       0 |       0 |       0 |\n" +
                              kRule +
                              "                 4          9         0         0         3         3  \n\n\n";
    EXPECT_EQ(text, "Profile Information for Step 7\n\nFor Seam #1 --\n" + kExampleTable + "For Seam #2 --\n" + seam2);

    // Both seams were added into the run totals, level by level.
    const ProfileCounters& t = m.m_profile[0];
    EXPECT_EQ(t.m_loops[3], 2);
    EXPECT_EQ(t.m_loops[1], 4);
    EXPECT_EQ(t.m_loops[0], 3);
    EXPECT_EQ(t.m_iterations[0], 40);
    EXPECT_EQ(t.m_iterations[1], 9);
    EXPECT_EQ(t.m_sorSeconds[3], 12);
    EXPECT_EQ(t.m_sorSeconds[0], 30);
    EXPECT_EQ(t.m_surfaceSeconds[0], 4);
    EXPECT_EQ(t.m_interseamSeconds[0], 7);
    EXPECT_EQ(t.m_interseamSeconds[1], 3);
    // The seam records themselves are left as they were.
    EXPECT_EQ(m.m_profile[1].m_sorSeconds[0], 30);
}

TEST(ProfileTables, FinalProfileOfOneStepAndOneSeamRepeatsTheSeamTable)
{
    CModelDat m;
    m.m_numSeams = 1;
    m.m_profile[1] = ExampleSeam();
    Written([&](std::FILE* f) { PrintProfile(m, m, 1, f); });
    const std::string text = Written([&](std::FILE* f) { PrintFinalProfile(m, m, m, f); });
    // No topography and no off-seam planes: the table heading comes first.
    EXPECT_EQ(text, "Final Cumulative Profile Information for all Steps and Seams.\n" + kExampleTable);
}

TEST(ProfileTables, FinalProfileTimesOfTheTopographicAndOffSeamPhases)
{
    CModelDat m;
    m.m_numSeams = 1;
    m.m_calcTopo = 1;
    m.m_numOffSeamPlanes = 2;
    m.m_profile[0].m_topoSeconds = 95;
    m.m_profile[0].m_offSeamSeconds = 1234567;
    const std::string text = Written([&](std::FILE* f) { PrintFinalProfile(m, m, m, f); });
    EXPECT_EQ(text.rfind("Total Time for Topographic Stress Calculations was 95 secs.\n\n"
                         "Total Time for Off-Seam Displacement Calculations was 1.23457e+06 secs.\n\n"
                         "Final Cumulative Profile Information for all Steps and Seams.\n",
                         0),
              0u)
        << text;

    m.m_calcTopo = 0;
    const std::string offSeamOnly = Written([&](std::FILE* f) { PrintFinalProfile(m, m, m, f); });
    EXPECT_EQ(offSeamOnly.rfind("Total Time for Off-Seam Displacement Calculations was", 0), 0u) << offSeamOnly;
}

} // namespace

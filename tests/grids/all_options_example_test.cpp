// The bundled all-options example, read and run twice: every option works
// together, the off-seam planes take their elevations from the off-seam line,
// and the second run reads the topographic stresses back from the .tpo file.
#include "grids/grid_models.h"
#include "input/print_input.h"
#include "input/read_input.h"
#include "run/run_clock.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct ExampleRun : GridRun {
    std::string report;

    explicit ExampleRun(const TempDir& dir) : GridRun(dir)
    {
        ReadInput(model);
        PrintInput(model);
        display.m_runStartTime = NowSeconds();
        model.RunModel();
        report = ReadFile(dir.File("m.out"));
    }
};

TEST(AllOptionsExample, RunsWithEveryOptionAndReusesItsTopographicStresses)
{
    TempDir dir;
    const std::string example = std::string(TAVISK_SOURCE_DIR) + "/examples/all-options/all_options";
    std::filesystem::copy_file(example + ".inp", dir.File("m.inp"));
    std::filesystem::copy_file(example + ".top", dir.File("m.top"));

    std::string firstPlane;
    {
        ExampleRun run(dir);
        const CModelDat& m = run.model;
        ASSERT_EQ(m.m_numOffSeamPlanes, 2);
        ASSERT_GE(m.m_offSeamZ.size(), 3u);
        EXPECT_EQ(m.m_offSeamZ[1], -100.0);
        EXPECT_EQ(m.m_offSeamZ[2], -5.0);
        for (int option : {m.m_surfaceEffects, m.m_calcTopo, m.m_calcSafetyFactors, m.m_calcRemoteStrains,
                           m.m_calcEnergy, m.m_includeFault, m.m_calcRoofStress})
            EXPECT_EQ(option, 1);
        EXPECT_TRUE(run.notices.boxes.empty()) << run.notices.boxes.front();
        EXPECT_NE(run.report.find("Propogating the topo. disp. to seam 2 stresses\n\n"), std::string::npos);
        EXPECT_NE(run.report.find("Time for Off-Seam Disp. Calc. for Step 3 was "), std::string::npos);
        EXPECT_EQ(run.display.calls.back(), "SetPhaseText(Finished)");

        const auto tpo = Lines(ReadFile(dir.File("m.tpo")));
        ASSERT_EQ(tpo.size(), 3u + 400u);
        EXPECT_EQ(tpo[0], "  1,     400,            5,  20,  20,            0,            0,         -250");
        firstPlane = ReadFile(dir.File("m.of1"));
    }

    // The planes differ (they lie at different depths); each holds 3 steps.
    for (const char* name : {"m.of1", "m.of2"}) {
        const auto lines = Lines(ReadFile(dir.File(name)));
        ASSERT_EQ(lines.size(), 3u + 3u * 100u) << name;
        EXPECT_EQ(lines[0], "  3,     100,           10,  10,  10,            0,            0");
        EXPECT_EQ(lines[2], "  5, m, Slope, Slope, Strain, Strain ");
    }
    EXPECT_NE(ReadFile(dir.File("m.of1")), ReadFile(dir.File("m.of2")));

    ExampleRun again(dir);
    EXPECT_NE(again.report.find("Reading Pre-Calculated Topographic Stresses\n\n"), std::string::npos);
    EXPECT_EQ(again.report.find("Entering Topographic SOR"), std::string::npos);
    EXPECT_TRUE(again.notices.boxes.empty());
    // The cached overburden is rounded to five digits, so the planes agree in
    // their layout but not necessarily in the last digit of every value.
    EXPECT_EQ(Lines(ReadFile(dir.File("m.of1"))).size(), Lines(firstPlane).size());
}

} // namespace

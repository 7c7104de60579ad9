// Array lifetimes across reads and runs, and the relaxation-factor warnings.
#include "input/model_text.h"
#include "input/relaxation_warnings.h"

#include <gtest/gtest.h>

using tavisk::detail::g_liveBlocks;

TEST(Lifetimes, OpenRunOpenAnotherRunReleasesEveryArrayOnce)
{
    const long baseline = g_liveBlocks;
    {
        ReadModel r;
        ModelText a; // 1 seam of 10 x 10, every option off
        ModelText b; // 2 seams of 20 x 10 with every grid-making option on
        b.host = "0.25,1000000,10,2,0,0";
        b.grid = "10,20,10,1.1";
        b.seams = {"0,0,-500,6", "0,0,-400,6"};
        b.control = "1.8,0.001,1000,1,2,1,2,0,1,1,1,0,1";
        b.offSeam = "12,50,4,3,0,0,-100,-200";
        b.codes = std::string(800, 'A');
        const long codesA = 1 + 1 * (1 + 10);
        const long codesB = 1 + 2 * (1 + 20);

        // Open A.
        ASSERT_EQ(r.Read(a.Text()), 0);
        ASSERT_EQ(r.Print(), 0);
        EXPECT_EQ(g_liveBlocks - baseline, codesA);
        // Run A.
        r.model.InitializeData();
        EXPECT_GT(g_liveBlocks - baseline, codesA);
        r.model.FreeData();
        EXPECT_EQ(g_liveBlocks, baseline);
        EXPECT_FALSE(r.model.m_codes.Held());
        r.model.FreeData(); // nothing is released twice
        EXPECT_EQ(g_liveBlocks, baseline);

        // Open B twice (the first read is not run), then run it.
        ASSERT_EQ(r.Read(b.Text()), 0) << r.errors[0];
        ASSERT_EQ(r.Read(b.Text()), 0);
        ASSERT_EQ(r.Print(), 0);
        EXPECT_EQ(g_liveBlocks - baseline, codesB);
        r.model.InitializeData();
        EXPECT_TRUE(r.model.m_prevCodes.Held());
        EXPECT_TRUE(r.model.m_offSeamDisp.Held());
        EXPECT_TRUE(r.model.m_pillarGrid.Held());
        r.model.FreeData();
        EXPECT_EQ(g_liveBlocks, baseline);

        // Open A again and leave it unrun: the model's end releases it.
        ASSERT_EQ(r.Read(a.Text()), 0);
        EXPECT_EQ(g_liveBlocks - baseline, codesA);
    }
    EXPECT_EQ(g_liveBlocks, baseline);
}

namespace {

// Two seams (6 and 4.5 thick) under elements 10 wide; the rock has E = 1e6
// and a layer factor of 2.981423854827881 (t = 10, nu = 0.25).  Seam 1 uses
// materials A (linear elastic coal, 300000) and C (linear elastic gob,
// 50000 / 1.5); seam 2 uses B (strain softening, 1500 / 0.01) and C; D, very
// stiff, is defined but never used.  Bounds 8 / (4 + h^2):
//   A in seam 1: 1.08783, B in seam 2: 1.28286, C: 1.82954 and 1.77 or more.
ModelText Relaxation(const char* factor)
{
    ModelText t;
    t.host = "0.25,1000000,10,2,0,0";
    t.materials = "4,0";
    t.materialLines = {"1,300000,120000", "2,1500,0.01,600,0.03,0.3", "6,50000,20000,1.5", "1,1e12,1"};
    t.seams = {"0,0,-500,6", "0,0,-400,4.5"};
    t.control = std::string(factor) + ",0.001,1000,1,1";
    t.codes = std::string(50, 'A') + std::string(50, 'C') + std::string(50, 'B') + std::string(50, 'C');
    return t;
}

} // namespace

TEST(RelaxationWarnings, OnePerUsedMaterialWhoseBoundTheFactorExceeds)
{
    ReadModel r(Relaxation("1.3").Text());
    ASSERT_EQ(r.result, 0);
    const std::vector<std::string> warnings = RelaxationWarnings(r.model);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "Warning: the OVER RELAXATION FACTOR 1.3 is above 1.0878, the stability limit of the SOR for seam 1 "
                  "with material 1 (Linear Elastic Coal, initial stiffness 300000): the SOR of that seam may "
                  "diverge. Use a factor below 1.0878, for example 1.03.\n",
                  "Warning: the OVER RELAXATION FACTOR 1.3 is above 1.2829, the stability limit of the SOR for seam 2 "
                  "with material 2 (Strain Softening Coal, initial stiffness 150000): the SOR of that seam may "
                  "diverge. Use a factor below 1.2829, for example 1.22.\n"}));

    // Appended after the echo, which itself is unchanged.
    ASSERT_EQ(r.Print(), 0);
    const std::string echo = ReadFile(r.model.m_outputPath);
    EXPECT_NO_THROW(AppendRelaxationWarnings(r.model, warnings));
    EXPECT_EQ(ReadFile(r.model.m_outputPath), echo + warnings[0] + warnings[1]);
}

TEST(RelaxationWarnings, NoneBelowEveryBound)
{
    ReadModel r(Relaxation("1.05").Text());
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(RelaxationWarnings(r.model).empty());
    ASSERT_EQ(r.Print(), 0);
    const std::string echo = ReadFile(r.model.m_outputPath);
    EXPECT_NO_THROW(AppendRelaxationWarnings(r.model, {}));
    EXPECT_EQ(ReadFile(r.model.m_outputPath), echo);

    // Just above the smallest bound: only material A in seam 1.
    ReadModel above(Relaxation("1.09").Text());
    const std::vector<std::string> warnings = RelaxationWarnings(above.model);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("seam 1 with material 1 "), std::string::npos);
}

TEST(RelaxationWarnings, AReportThatCannotBeOpenedIsAnError)
{
    ReadModel r(Relaxation("1.3").Text());
    ASSERT_EQ(r.result, 0);
    r.model.m_outputPath = r.dir.File("no/such/folder/model.out");
    std::string message, detail;
    EXPECT_EQ(InputStatus([&] { AppendRelaxationWarnings(r.model, RelaxationWarnings(r.model)); }, &message, &detail),
              1);
    EXPECT_NE(message.find(r.model.m_outputPath), std::string::npos) << message;
    EXPECT_EQ(detail, "Could not Write the Output File - OFO2");
}

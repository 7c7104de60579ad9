// The per-seam result files: first lines, element lines with their unit
// factors and column groups, one block per step, and the failures.
#include "core/model_dat.h"
#include "input/setup_units.h"
#include "reports/result_files.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "%12.5g" of an integer value: the number right-aligned in 12 characters.
std::string Field(const std::string& number) { return std::string(12 - number.size(), ' ') + number; }

// A model with its run grids allocated, ready for PrintElementStress.
struct ResultModel {
    TempDir dir;
    RecordingNotices notices;
    SilentDisplay display;
    CModelDat m;

    ResultModel(int units, int seams, int nx, int ny, int steps)
    {
        m.m_pNotices = &notices;
        m.m_pDlg = &display;
        m.SetInputPath(dir.File("a.inp"));
        m.m_unitSystem = units;
        m.m_numSeams = seams;
        m.m_numX = nx;
        m.m_numY = ny;
        m.m_numSteps = steps;
        m.m_elementWidth = 60;
        m.m_layerThickness = 10;
        m.m_poissonsRatio = 0.25;
        for (int s = 1; s <= seams; ++s) {
            m.m_seamX[s] = 100.0 * s;
            m.m_seamY[s] = -2.5 * s;
            m.m_seamZ[s] = -100.0 * s;
        }
    }
    // Options set; allocates the grids and builds the headers.
    void Prepare()
    {
        SetupUnits(m, m, m);
        m.InitializeData();
    }
    std::string File(int s) const { return ReadFile(dir.File("a.f" + std::to_string(s))); }
};

TEST(ResultFiles, UnitSystemOneWritesFeetAndKeepsTheGridLineInInches)
{
    ResultModel r(1, 1, 10, 10, 1);
    r.m.m_stressGradient = 1.1; // psi per inch
    r.Prepare();
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) {
            r.m.m_disp[1][x][y] = 1.2;       // inches
            r.m.m_seamStress[1][x][y] = 1500; // psi
        }
    ASSERT_EQ(PrintElementStress(r.m, 1), 0);
    const std::vector<std::string> lines = Lines(r.File(1));
    ASSERT_EQ(lines.size(), 3u + 100u);
    // Step count, elements, width (inches, unconverted), NX, NY, seam origin.
    EXPECT_EQ(lines[0], "  1,     100,           60,  10,  10,          100,         -2.5");
    EXPECT_EQ(lines[1] + "\n", r.m.m_resultHeader);
    EXPECT_EQ(lines[2] + "\n", r.m.m_resultUnits);
    // 1.2 in is 0.1 ft; psi stays psi (the overburden of seam 1 at Z = -100
    // is 110 psi).
    EXPECT_EQ(lines[3], Field("0.1") + ", " + Field("1500") + ", " + Field("110"));
    EXPECT_EQ(r.m.m_resultPath, r.dir.File("a.f1"));
}

TEST(ResultFiles, UnitSystemThreeWritesMegaPascalsAndMegaJoules)
{
    ResultModel r(3, 1, 10, 10, 1);
    r.m.m_calcEnergy = 1;
    r.Prepare();
    r.m.m_seamStress[1][1][1] = 2.5e6;
    r.m.m_disp[1][1][1] = 0.25;
    r.m.m_overburdenGrid[1][1][1] = 7.5e6;
    for (DCube* g : {&r.m.m_storedEnergy, &r.m.m_dissipatedEnergy, &r.m.m_inputEnergy, &r.m.m_storedReleased,
                     &r.m.m_kineticReleased, &r.m.m_totalReleased})
        (*g)[1][1][1] = 3.0e6;
    ASSERT_EQ(PrintElementStress(r.m, 1), 0);
    const std::vector<std::string> lines = Lines(r.File(1));
    std::string expected = Field("0.25") + ", " + Field("2.5") + ", " + Field("7.5") + "," + Field("3");
    for (int k = 0; k < 5; ++k) expected += ", " + Field("3");
    EXPECT_EQ(lines[3], expected);
}

TEST(ResultFiles, EveryColumnGroupInOrderAndSafetyFactorsUnscaled)
{
    ResultModel r(1, 2, 10, 10, 1);
    r.m.m_surfaceEffects = 1;
    r.m.m_calcSafetyFactors = 1;
    r.m.m_calcRemoteStrains = 1;
    r.m.m_calcEnergy = 1;
    r.m.m_calcRoofStress = 1;
    r.Prepare();
    // Seam 2, element (3, 4): each column its own value; lengths and
    // energies in inches are multiples of 12 so that feet are whole.
    const int s = 2, x = 3, y = 4;
    CModelDat& m = r.m;
    m.m_disp[s][x][y] = 12;
    m.m_seamStress[s][x][y] = 2;
    m.m_overburdenGrid[s][x][y] = 3;
    m.m_mirrorStress[s][x][y] = 4;
    m.m_interseamStress[s][x][y] = 5;
    m.m_elemStrainSF[s][x][y] = 6;
    m.m_pillarStressSF[s][x][y] = 7;
    m.m_pillarStrainSF[s][x][y] = 8;
    m.m_remoteDisp[s][x][y] = 108;
    m.m_remoteStrainX[s][x][y] = 10;
    m.m_remoteStrainY[s][x][y] = 11;
    const double energies[6] = {144, 156, 168, 180, 192, 204};
    DCube* energyGrids[6] = {&m.m_storedEnergy, &m.m_dissipatedEnergy, &m.m_inputEnergy,
                             &m.m_storedReleased, &m.m_kineticReleased, &m.m_totalReleased};
    for (int k = 0; k < 6; ++k) (*energyGrids[k])[s][x][y] = energies[k];
    m.m_roofStressX[s][x][y] = 18;
    m.m_roofStressY[s][x][y] = 19;
    m.m_roofCompression[s][x][y] = 20;
    m.m_roofTension[s][x][y] = 21;
    m.m_roofStressMax[s][x][y] = 22;
    ASSERT_EQ(PrintElementStress(m, 1), 0);

    const std::vector<std::string> lines = Lines(r.File(2));
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(lines[1].substr(0, 4), " 22,");
    // x outer, y inner: element (3, 4) is line 3 + (3 - 1) * 10 + (4 - 1).
    const std::string expected =
        Field("1") + ", " + Field("2") + ", " + Field("3") +                                     // base
        "," + Field("4") +                                                                       // surface
        "," + Field("5") +                                                                       // seams
        "," + Field("6") + ", " + Field("7") + ", " + Field("8") +                               // safety factors
        "," + Field("9") + ", " + Field("10") + ", " + Field("11") +                             // remote
        "," + Field("12") + ", " + Field("13") + ", " + Field("14") + ", " + Field("15") + ", " + // energy
        Field("16") + ", " + Field("17") +                                                       //
        "," + Field("18") + ", " + Field("19") + ", " + Field("20") + ", " + Field("21") + ", " + Field("22");
    EXPECT_EQ(lines[3 + 2 * 10 + 3], expected);
    // Seam 2's own origin in its first line.
    EXPECT_EQ(lines[0], "  1,     100,           60,  10,  10,          200,           -5");
}

TEST(ResultFiles, ThreeStepsGiveThreeBlocksAfterOneHeader)
{
    ResultModel r(2, 1, 10, 20, 3);
    r.Prepare();
    for (int step = 1; step <= 3; ++step) {
        r.m.m_disp[1][10][20] = step; // last line of each block
        ASSERT_EQ(PrintElementStress(r.m, step), 0);
    }
    const std::vector<std::string> lines = Lines(r.File(1));
    ASSERT_EQ(lines.size(), 3u + 3u * 200u);
    EXPECT_EQ(lines[0].substr(0, 4), "  3,");
    for (int step = 1; step <= 3; ++step)
        EXPECT_EQ(lines[2 + step * 200].substr(0, 12), Field(std::to_string(step))) << "step " << step;
}

TEST(ResultFiles, AFileThatCannotBeOpenedShowsPes1AndSkipsTheLaterSeams)
{
    ResultModel r(2, 2, 10, 10, 2);
    r.Prepare();
    // A folder where the first seam's file should go.
    std::filesystem::create_directory(r.dir.File("a.f1"));
    EXPECT_EQ(PrintElementStress(r.m, 1), 1);
    ASSERT_EQ(r.notices.boxes.size(), 1u);
    EXPECT_EQ(r.notices.boxes[0], "Error in Opening Output File - PES1\n");
    EXPECT_FALSE(std::filesystem::exists(r.dir.File("a.f2")));
}

TEST(ResultFiles, AFileCutShortIsAnErrorNamingTheFile)
{
    ResultModel r(2, 1, 10, 10, 1);
    r.Prepare();
    std::filesystem::create_symlink("/dev/full", r.dir.File("a.f1"));
    try {
        PrintElementStress(r.m, 1);
        FAIL() << "a result file on a full disk was taken as written";
    } catch (const FatalError& e) {
        EXPECT_NE(e.Message().find(r.dir.File("a.f1")), std::string::npos) << e.Message();
        EXPECT_NE(e.Status(), 0);
    }
}

// The lines are formatted on several threads, each into its own buffer of
// about 1 MiB in rounds, and written in order: a grid with every column,
// large enough for several rounds, gives the bytes of one thread on any thread
// count (forced, as a small grid would run on one), and a full disk is still
// an error.
class ThreadedResultWrite : public ::testing::Test {
protected:
    void SetUp() override { setenv("TAVISK_FORCE_THREADS", "1", 1); }
    void TearDown() override { unsetenv("TAVISK_FORCE_THREADS"); }

    // Every column of both seams filled with values of every magnitude and
    // sign, and infinities and NaNs among them.
    static void Fill(CModelDat& m)
    {
        const std::span<const ResultColumn> table = ResultColumns();
        for (int s = 1; s <= m.m_numSeams; ++s)
            for (std::size_t k = 0; k < table.size(); ++k)
                for (int x = 1; x <= m.m_numX; ++x)
                    for (int y = 1; y <= m.m_numY; ++y) {
                        const int i = x * 131 + y * 71 + static_cast<int>(k) * 13 + s;
                        double v = (i % 29 - 14) * std::pow(10.0, i % 17 - 8) + 1.0 / i;
                        if (i % 97 == 0) v = std::numeric_limits<double>::infinity();
                        if (i % 89 == 0) v = std::nan("");
                        (m.*table[k].grid)[s][x][y] = v;
                    }
    }
};

TEST_F(ThreadedResultWrite, EveryThreadCountWritesTheSameBytes)
{
    // 22 columns: about 3400 lines of 310 bytes a part and round, so 101 x 89
    // elements take 3 rounds on one thread, 2 on two (the second leaves a
    // part empty) and one of shorter parts on three and seven.
    std::string one;
    for (int threads : {1, 2, 3, 7}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ResultModel r(1, 1, 101, 89, 2);
        r.m.m_surfaceEffects = r.m.m_calcSafetyFactors = r.m.m_calcRemoteStrains = r.m.m_calcEnergy =
            r.m.m_calcRoofStress = 1;
        r.m.m_threads = threads;
        r.Prepare();
        Fill(r.m);
        ASSERT_EQ(PrintElementStress(r.m, 1), 0);
        r.m.m_disp[1][101][89] = 42; // inches, in the last line of the second block
        ASSERT_EQ(PrintElementStress(r.m, 2), 0);
        const std::string bytes = r.File(1);
        if (threads == 1) {
            const std::vector<std::string> lines = Lines(bytes);
            ASSERT_EQ(lines.size(), 3u + 2u * 101u * 89u);
            EXPECT_EQ(lines.back().substr(0, 12), Field("3.5"));
            one = bytes;
        } else {
            EXPECT_TRUE(bytes == one) << "the file differs";
        }

        TempDir full;
        r.m.SetInputPath(full.File("b.inp"));
        std::filesystem::create_symlink("/dev/full", full.File("b.f1"));
        EXPECT_THROW(PrintElementStress(r.m, 1), FatalError);
    }
}

} // namespace

// Topographic stress: the calculation, the .tpo cache and its refusals, the
// .top reader and the topographic SOR.
#include "grids/grid_models.h"
#include "grids/topo_files.h"

#include <gtest/gtest.h>

#include <functional>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// Level with the datum of TopFileText, so the surface adds no load and the expected stresses are
// exact.
double Flat(int, int) { return 200.0; }
// A 20 m hill over the middle of the grid.
double Hill(int i, int j) { return 200.0 + 20.0 * std::exp(-((i - 5.5) * (i - 5.5) + (j - 5.5) * (j - 5.5)) / 8.0); }

// The value a cell holds after the .tpo round trip: 5 significant digits,
// then single precision.
double ThroughTpo(double v)
{
    // For example, 5123456 is printed as 5.1235e+06 and comes back as 5123500. Comparing cached
    // values with the full ones would fail without this step.
    return static_cast<double>(static_cast<float>(std::strtod(Format("%12.5g", v).c_str(), nullptr)));
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A .tpo text for the 10 x 10 model with the given header pieces.
std::string TpoText(const std::string& header, int seams, const std::string& unit, int lines, double value)
{
    // The header brings its own line end. The seam count and the number of data lines are free of
    // what the header says, so a test can build a file that contradicts itself or is cut short.
    std::string text = header;
    text += Format("%3i,", seams) + "Overburden Stress Seam #1";
    for (int s = 2; s <= seams; ++s) text += Format(",Overburden Stress Seam #%i", s);
    text += "\n" + Format("%3i,%25s", seams, unit.c_str());
    for (int s = 2; s <= seams; ++s) text += Format(",%25s", unit.c_str());
    text += "\n";
    for (int n = 0; n < lines; ++n) {
        text += Format("%12.5g", value);
        for (int s = 2; s <= seams; ++s) text += Format(",%12.5g", value);
        text += "\n";
    }
    return text;
}

// What SetTopoModel's geometry becomes at five digits: the origin 1000.123, 2000.456 is written as
// 1000.1, 2000.5. A reader that compared the full values would refuse its own cache.
const std::string kGoodHeader = "  1,     100,           10,  10,  10,       1000.1,       2000.5,         -200\n";

class TopoStress : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(TopoStress, FlatSurfaceAtTheDatumGivesTheUniformOverburdenAndWritesItsCache)
{
    dir.Write("m.top", TopFileText(Flat));
    TopoRun run(dir);
    const std::string report = WithReport(dir, [&](std::FILE* r) { CalcTopoStress(run.model, FastKernels(), r); });

    // Height of the datum above seam 1 is 200 and above seam 2 is 240.
    for (int i = 1; i <= 10; ++i)
        for (int j = 1; j <= 10; ++j) {
            // Exact equality holds because a flat surface at the datum leaves just gradient times
            // depth: 25000 * 200 = 5e6 for seam 1 and 25000 * 240 = 6e6 for seam 2.
            ASSERT_EQ(run.model.m_overburdenGrid[1][i][j], 25000.0 * 200.0) << i << "," << j;
            ASSERT_EQ(run.model.m_overburdenGrid[2][i][j], 25000.0 * 240.0) << i << "," << j;
        }
    // The grids for the surface load and its displacement are needed during the calculation only
    // and must be given up by its end.
    EXPECT_FALSE(run.model.m_topoDisp.Held());
    EXPECT_FALSE(run.model.m_topoLoad.Held());
    EXPECT_TRUE(run.notices.boxes.empty());

    const auto tpo = Lines(ReadFile(dir.File("m.tpo")));
    // Three header lines and one line for each of the 10 * 10 elements, with a column for each
    // seam.
    ASSERT_EQ(tpo.size(), 103u);
    EXPECT_EQ(tpo[0] + "\n", kGoodHeader);
    EXPECT_EQ(tpo[1], "  2,Overburden Stress Seam #1,Overburden Stress Seam #2");
    EXPECT_EQ(tpo[2], "  2," + std::string(23, ' ') + "Pa," + std::string(23, ' ') + "Pa");
    for (std::size_t n = 3; n < tpo.size(); ++n) ASSERT_EQ(tpo[n], "       5e+06,       6e+06") << n;

    // The report shows the origin in full, unlike the rounded header of the cache.
    EXPECT_TRUE(Contains(report, "Entering Topographic SOR\n\n  TOPOGRAPHIC GRID DETAILS\n\n"
                                 "  X COORDINATE OF TOPOGRAPHIC GRID ORIGIN    -- 1000.123000\n"
                                 "  Y COORDINATE OF TOPOGRAPHIC GRID ORIGIN    -- 2000.456000\n"
                                 "  Z DATUM OF TOPOGRAPHIC GRID                -- 200.000000\n"
                                 "  DISTANCE ABOVE SEAM 1 OF TOPOGRAPHIC DATUM -- 200.000000\n"
                                 "  WIDTH OF TOPOGRAPHIC BLOCKS                -- 10.000000\n"
                                 "  NO. OF TOPOGRAPHIC BLOCKS ALONG X AXIS     -- 10\n"
                                 "  NO. OF TOPOGRAPHIC BLOCKS ALONG Y AXIS     -- 10\n\n"))
        << report;
    EXPECT_TRUE(Contains(report, "Propogating the topo. disp. to seam 2 stresses\n\n"
                                 "Saving Pre-Calculated Topographic Stresses\n\n"));
    // The whole console text is compared, so the solver and saving messages must go to the report
    // and not here.
    EXPECT_EQ(run.notices.console, "Reading the topographic input file\n\n"
                                   "Propogating the topo. disp. to seam 1 stresses\n\n"
                                   "Propogating the topo. disp. to seam 2 stresses\n\n");
    EXPECT_EQ(run.display.Count("SetPhaseText(Propogating Topographic Stress to Seam "), 2);
    EXPECT_EQ(run.display.Count("SetPhaseText(Saving Pre-Calculated Topographic Stresses)"), 1);
}

TEST_F(TopoStress, ASecondRunReadsTheCacheToItsPrecision)
{
    dir.Write("m.top", TopFileText(Hill));
    TopoRun first(dir);
    WithReport(dir, [&](std::FILE* r) { CalcTopoStress(first.model, FastKernels(), r); });

    // The hill adds load over the middle of the grid and none far from it.
    const double datum = 25000.0 * 200.0;
    // The surface over element (5,5) stands 20 * exp(-0.5 / 8), about 18.8 m, above the datum.
    // That is some 470000 Pa at the surface, spread out at seam depth, so the test asks for just
    // 10000 Pa more than the flat value.
    EXPECT_GT(first.model.m_overburdenGrid[1][5][5], datum + 1.0e4);
    EXPECT_GT(first.model.m_overburdenGrid[1][5][5], first.model.m_overburdenGrid[1][1][1]);

    TopoRun second(dir);
    // No stress is negative here, so an element the reader skipped would show as -1.
    for (int s = 1; s <= 2; ++s) second.model.m_overburdenGrid.FillPlane(s, -1.0);
    const std::string report = WithReport(dir, [&](std::FILE* r) { CalcTopoStress(second.model, FastKernels(), r); });

    // The report holds this line and nothing else, which proves that neither the .top reader nor
    // the solver ran.
    EXPECT_EQ(report, "Reading Pre-Calculated Topographic Stresses\n\n");
    EXPECT_EQ(second.notices.console, "Reading the topographic stress file\n\n");
    EXPECT_EQ(second.display.calls, std::vector<std::string>{"SetPhaseText(Reading Pre-Calculated Topo Stresses)"});
    EXPECT_TRUE(second.notices.boxes.empty());
    for (int s = 1; s <= 2; ++s)
        for (int i = 1; i <= 10; ++i)
            for (int j = 1; j <= 10; ++j)
                ASSERT_EQ(second.model.m_overburdenGrid[s][i][j], ThroughTpo(first.model.m_overburdenGrid[s][i][j]))
                    << s << ":" << i << "," << j;
}

// With no .top beside it the .tpo is all there is; the reader's refusals show
// their box and leave the cells it did not reach at zero, and the run stops.
struct Refusal {
    const char* name;
    std::string tpo;
    // The return code of ReadTopoStress. It tells the refusals apart, while the topographic phase
    // ends with one tag for all of them.
    int result;
    const char* message;
    int linesRead; // data lines that reached the grid
};

class TpoRefusal : public TopoStress, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TpoRefusal, ShowsItsMessageAndLeavesTheUnreachedCellsAtZero)
{
    const Refusal& c = GetParam();
    dir.Write("m.tpo", c.tpo);
    TopoRun run(dir);
    // Filled with a value that is neither zero nor in the file, so the zeros below prove that the
    // reader clears the grids even when it refuses the first line.
    for (int s = 1; s <= 2; ++s) run.model.m_overburdenGrid.FillPlane(s, 7.0);

    EXPECT_EQ(ReadTopoStress(run.model, run.model, run.model, run.model, run.model, run.notices), c.result);
    EXPECT_EQ(run.notices.boxes, std::vector<std::string>{c.message});
    for (int i = 1; i <= 10; ++i)
        for (int j = 1; j <= 10; ++j) {
            // Data lines run with i outermost and j innermost. After 34 lines the last element
            // filled is (4,4), as 3 * 10 + 4 = 34, and (4,5) must still be zero.
            const bool reached = (i - 1) * 10 + j <= c.linesRead;
            ASSERT_EQ(run.model.m_overburdenGrid[1][i][j], reached ? 1234.5 : 0.0) << i << "," << j;
            ASSERT_EQ(run.model.m_overburdenGrid[2][i][j], reached ? 1234.5 : 0.0) << i << "," << j;
        }

    // Through the topographic phase: the same box, and the run stops (the
    // overburden must not stay at zero where the file was not read).
    TopoRun phase(dir);
    std::string tag;
    // The error is caught inside the body so that WithReport still gets to close its file.
    WithReport(dir, [&](std::FILE* r) {
        try {
            CalcTopoStress(phase.model, FastKernels(), r);
        } catch (const FatalError& e) {
            tag = e.Tag();
        }
    });
    // RTS5 is the tag whatever the reader refused; the box is what names the cause.
    EXPECT_EQ(tag, "RTS5");
    EXPECT_EQ(phase.notices.boxes, std::vector<std::string>{c.message});
    EXPECT_EQ(phase.display.Count("SetPhaseText(Calculating"), 0);
}

// The two grid cases differ: 99 is not 10 * 10, so that header contradicts itself, while 200 = 10
// * 20 is consistent but does not fit the model's 100 elements. Both carry as many data lines as
// needed to make the header the sole cause.
INSTANTIATE_TEST_SUITE_P(
    WithoutTopFile, TpoRefusal,
    ::testing::Values(
        Refusal{"Empty", "", 2, "Read an empty line in the Topographic Stress File - RTS2a\n", 0},
        Refusal{"CountNotGrid",
                TpoText("  1,      99,           10,  10,  10,  1000.1,  2000.5,  -200\n", 2, "Pa", 100, 1234.5), 3,
                "Inconsistent Data in the Topographic Stress Header Line - RTS2b\n", 0},
        Refusal{"OtherGrid",
                TpoText("  1,     200,           10,  20,  10,  1000.1,  2000.5,  -200\n", 2, "Pa", 200, 1234.5), 4,
                "Incorrect Data Amount in the Topographic Stress File - RTS2c\n", 0},
        Refusal{"NoSeamLine", kGoodHeader, 5, "Read an empty line in the Topographic Stress File - RTS3a\n", 0},
        Refusal{"OtherSeamCount", TpoText(kGoodHeader, 3, "Pa", 100, 1234.5), 6,
                "Incorrect Number of Seams in the Topographic Stress File - RTS3b\n", 0},
        Refusal{"CutShort", TpoText(kGoodHeader, 2, "Pa", 34, 1234.5), 8,
                "Read an empty line in the Topographic Stress File - RTS4a", 34}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

// With a .top beside it, a .tpo that does not fit the model is calculated
// again, the report says why, and the file is rewritten for the model.
struct Stale {
    const char* name;
    std::string tpo;
    // The words expected between the brackets of the report line.
    const char* reason;
};

class StaleTpo : public TopoStress, public ::testing::WithParamInterface<Stale> {};

TEST_P(StaleTpo, IsCalculatedAgainAndTheReportSaysWhy)
{
    const Stale& c = GetParam();
    dir.Write("m.top", TopFileText(Flat));
    dir.Write("m.tpo", c.tpo);
    // The cache is newer than the .top: only its content makes it stale.
    namespace fs = std::filesystem;
    // The times are set by hand because two files written in quick succession may carry the same
    // one.
    fs::last_write_time(dir.File("m.tpo"), fs::last_write_time(dir.File("m.top")) + std::chrono::seconds(5));

    TopoRun run(dir);
    const std::string report = WithReport(dir, [&](std::FILE* r) { CalcTopoStress(run.model, FastKernels(), r); });

    const std::string line = std::string("The topographic stress file m.tpo does not match the model (") + c.reason +
                             "); calculating the topographic stresses again\n\n";
    // A find backwards from position 0 can match at the start only, so the reason must be the
    // first thing in the report, with the calculation right after it.
    EXPECT_EQ(report.rfind(line + "Entering Topographic SOR\n\n", 0), 0u) << report;
    EXPECT_TRUE(Contains(run.notices.console, line));
    EXPECT_TRUE(run.notices.boxes.empty());
    // The stale files hold 1.0 throughout, so a stress taken from one of them could not pass for
    // 5e6.
    EXPECT_EQ(run.model.m_overburdenGrid[1][3][7], 25000.0 * 200.0);
    EXPECT_EQ(run.model.m_overburdenGrid[2][10][1], 25000.0 * 240.0);
    // The rewritten header is that of the model, which lets the next run use the file.
    EXPECT_EQ(Lines(ReadFile(dir.File("m.tpo")))[0] + "\n", kGoodHeader);
}

// Each text departs from the model in one respect. CutShort has a fitting header and lacks just
// the last data line, so the lines must be counted before the file is accepted.
INSTANTIATE_TEST_SUITE_P(
    WithTopFile, StaleTpo,
    ::testing::Values(
        Stale{"OtherGrid",
              TpoText("  1,     200,           10,  20,  10,  1000.1,  2000.5,  -200\n", 2, "Pa", 200, 1.0),
              "its grid is 20 by 10 elements (200 in all), the model's 10 by 10"},
        Stale{"OtherWidth",
              TpoText("  1,     100,           20,  10,  10,  1000.1,  2000.5,  -200\n", 2, "Pa", 100, 1.0),
              "its element width is 20, the model's 10"},
        Stale{"OtherSeamDepth",
              TpoText("  1,     100,           10,  10,  10,  1000.1,  2000.5,  -210\n", 2, "Pa", 100, 1.0),
              "its seam 1 lies at X, Y, Z = 1000.1, 2000.5, -210, the model's at 1000.1, 2000.5, -200"},
        Stale{"OtherSeamCount", TpoText(kGoodHeader, 1, "Pa", 100, 1.0), "it holds 1 seams, the model 2"},
        Stale{"OtherUnit", TpoText(kGoodHeader, 2, "psi", 100, 1.0), "its stresses are in psi, the model's in Pa"},
        Stale{"CutShort", TpoText(kGoodHeader, 2, "Pa", 99, 1.0), "it holds only 99 of its 100 stress lines"},
        Stale{"NoHeader", "garbage\n", "its first line is not a topographic stress header"}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

TEST_F(TopoStress, AChangedTopFileIsCalculatedAgain)
{
    dir.Write("m.top", TopFileText(Flat));
    {
        TopoRun first(dir);
        WithReport(dir, [&](std::FILE* r) { CalcTopoStress(first.model, FastKernels(), r); });
    }
    // The model stays the same and the cache fits it, so the changed .top is the one reason left
    // to calculate again.
    dir.Write("m.top", TopFileText(Hill));

    TopoRun second(dir);
    const std::string report = WithReport(dir, [&](std::FILE* r) { CalcTopoStress(second.model, FastKernels(), r); });
    EXPECT_EQ(report.rfind("The topographic stress file m.tpo does not match the model (the topographic input file "
                           "changed); calculating the topographic stresses again\n\n",
                           0),
              0u)
        << report;
    EXPECT_GT(second.model.m_overburdenGrid[1][5][5], 25000.0 * 200.0 + 1.0e4);

    // The rewritten cache is now the newer file and is read by the next run.
    TopoRun third(dir);
    EXPECT_EQ(WithReport(dir, [&](std::FILE* r) { CalcTopoStress(third.model, FastKernels(), r); }),
              "Reading Pre-Calculated Topographic Stresses\n\n");
    // The third run must return the hill's stresses as rounded by the file, not those of the flat
    // surface cached first.
    EXPECT_EQ(third.model.m_overburdenGrid[1][5][5], ThroughTpo(second.model.m_overburdenGrid[1][5][5]));
}

// The cache is keyed on everything its values come from, not only on the
// grid and seam 1: a changed stress gradient or a deeper seam 2 recalculates.
TEST_F(TopoStress, AChangedModelValueIsCalculatedAgain)
{
    dir.Write("m.top", TopFileText(Hill));
    {
        TopoRun first(dir);
        WithReport(dir, [&](std::FILE* r) { CalcTopoStress(first.model, FastKernels(), r); });
    }
    // Neither change can be seen in the .tpo itself, whose header gives the position of seam 1
    // only and no stress gradient.
    const struct {
        const char* name;
        std::function<void(CModelDat&)> change;
        const char* reason;
    } cases[] = {
        {"stress gradient", [](CModelDat& m) { m.m_stressGradient *= 2; }, "stress gradient = 50000"},
        {"seam 2's depth", [](CModelDat& m) { m.m_seamZ[2] -= 10; }, "seam 2 = "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TopoRun run(dir);
        // Applied after TopoRun has set up the model, so the cache in the folder still belongs to
        // the unchanged values.
        c.change(run.model);
        const std::string report = WithReport(dir, [&](std::FILE* r) { CalcTopoStress(run.model, FastKernels(), r); });
        EXPECT_TRUE(Contains(report, "does not match the model (it was calculated with ")) << report;
        EXPECT_TRUE(Contains(report, c.reason)) << report;
        EXPECT_TRUE(Contains(report, "Entering Topographic SOR")) << report;
        // Put the cache back to the unchanged model for the next case.
        TopoRun back(dir);
        // This run calculates again too, since the cache now belongs to the changed model. Without
        // it the second case would differ from the cache in two values, and the reason found might
        // be the first one.
        WithReport(dir, [&](std::FILE* r) { CalcTopoStress(back.model, FastKernels(), r); });
    }
}

TEST_F(TopoStress, ANonFiniteStressIsNeverCached)
{
    TopoRun run(dir, 1);
    // One bad element among 100 must be enough to refuse the whole file.
    run.model.m_overburdenGrid[1][4][6] = std::nan("");
    try {
        PrintTopoStress(run.model);
        FAIL() << "a NaN was written to the cache";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Tag(), "PTS3");
    }
    // Neither the stresses nor the key file beside them may be left behind, or a later run could
    // find a partial cache.
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.tpo")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.tpo.key")));
}

TEST_F(TopoStress, TheTpoNamesTheUnitItsValuesAreIn)
{
    // Unit system 3 labels result stresses "MPa", but the model works in Pa.
    const std::pair<int, const char*> cases[] = {{0, "psi"}, {1, "psi"}, {2, "Pa"}, {3, "Pa"}};
    for (const auto& [system, unit] : cases) {
        TopoRun run(dir, 1);
        run.model.m_unitSystem = system;
        // For system 3 the label is deliberately not the unit of the values: a file marked MPa
        // with numbers in Pa would be wrong by a factor of a million.
        run.model.m_stressUnit = system == 3 ? "MPa" : unit;
        ASSERT_EQ(PrintTopoStress(run.model), 0);
        // The third line holds the seam count and then the unit, set right in 25 columns.
        EXPECT_EQ(Lines(ReadFile(dir.File("m.tpo")))[2], "  1," + Format("%25s", unit)) << system;
    }
}

struct BadTop {
    const char* name;
    std::string text; // empty: no .top file
    int result;
    const char* message;
};

class TopRefusal : public TopoStress, public ::testing::WithParamInterface<BadTop> {};

TEST_P(TopRefusal, ShowsItsMessageOnceAndEndsTheRunWithStatusOne)
{
    const BadTop& c = GetParam();
    // No file is written for the empty text, which makes the Missing case fail at opening.
    if (!c.text.empty()) dir.Write("m.top", c.text);

    TopoRun reader(dir);
    // Called directly, the reader shows the box itself and returns its code; through
    // CalcTopoStress below, the same text travels in the error instead.
    EXPECT_EQ(ReadTopoInput(reader.model, reader.model, reader.notices), c.result);
    EXPECT_EQ(reader.notices.boxes, std::vector<std::string>{c.message});

    TopoRun run(dir);
    try {
        WithReport(dir, [&](std::FILE* r) { CalcTopoStress(run.model, FastKernels(), r); });
        FAIL() << "the run went on";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Status(), 1);
        EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_TRUE(run.notices.boxes.empty()); // the error carries the text; it is shown once
}

// BadHeader stops after seven values, without the datum. Each elevation takes 11 characters with
// its line end, so cutting 33 leaves 97 of the 100 values in ShortGrid. The last two cases share
// code 3 and are told apart by their messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopRefusal,
    ::testing::Values(
        BadTop{"Missing", "", 1, "Error in Opening Topographic Input File - RTI1a\n"},
        BadTop{"BadHeader", "1,100, 10.0, 10, 10, 0.0, 0.0\nno datum\n", 2,
               "Error Reading the Topographic Header Line - RTI2a\n"},
        BadTop{"NinetyNineOfTenByTen", TopFileText(Flat, 99), 3,
               "Inconsistent Data in the Topographic Header Line - RTI2b\n"},
        BadTop{"ShortGrid", TopFileText(Flat).substr(0, TopFileText(Flat).size() - 33), 3,
               "Error reading the Topographic Grid Stress - RTI3\n"}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

TEST_F(TopoStress, TopReaderSkipsLongDescriptionLinesWhole)
{
    std::string text = TopFileText(Hill);
    const auto firstLineEnd = text.find('\n');
    // Put in front of the first description, which grows to 625 characters while the number of
    // lines stays the same. If its tail were taken for a line of its own, the elevations would
    // start one line too early.
    text.insert(firstLineEnd + 1, std::string(600, 'x')); // a 600-character description
    dir.Write("m.top", text);
    TopoRun run(dir);
    ASSERT_EQ(ReadTopoInput(run.model, run.model, run.notices), 0);
    // After reading, the load grid holds the elevations as the file gives them, to four decimals.
    // The first and last elements together show that nothing was shifted.
    EXPECT_EQ(run.model.m_topoLoad[1][1], std::strtod(Format("%10.4f", Hill(1, 1)).c_str(), nullptr));
    EXPECT_EQ(run.model.m_topoLoad[10][10], std::strtod(Format("%10.4f", Hill(10, 10)).c_str(), nullptr));
    // One row more on each side than the 10 of the grid: the border that the solver's outer cells
    // use as neighbours.
    EXPECT_EQ(run.model.m_topoDisp.RowLow(), 0);
    EXPECT_EQ(run.model.m_topoDisp.RowHigh(), 11);
}

// Topographic SOR on its own grid.
class TopoSorTest : public TopoStress {
protected:
    // Built from the base fixture's folder, which exists by then because base classes are
    // constructed first.
    TopoRun run{dir, 1};
    DMatrix U, T;
    static constexpr int nx = 30, ny = 20;

    void SetUp() override
    {
        // The displacements have a border of one cell all round, the load has none. Zero is both
        // the starting guess and the fixed value of the border.
        U.Allocate(0, nx + 1, 0, ny + 1);
        U.Fill(0.0);
        T.Allocate(1, nx, 1, ny);
        for (int i = 1; i <= nx; ++i)
            for (int j = 1; j <= ny; ++j) T[i][j] = 1.0e5 * std::sin(0.3 * i) * std::cos(0.2 * j);
    }
};

// Overburden stresses from an unconverged topographic solution would be
// wrong under the whole hill: the limit stops the run like the seam SOR's.
TEST_F(TopoSorTest, StopsTheRunAtTheIterationLimit)
{
    // Gauss-Seidel sweeps converge slowly on this grid: the limit comes first.
    run.model.m_relaxFactor = 1.0;
    run.model.m_convergence = 1.0e-12;
    // Past two reports at every hundredth iteration but short of a third, so the report has a
    // known length.
    run.model.m_maxIterations = 250;
    std::string tag;
    const std::string report = WithReport(dir, [&](std::FILE* r) {
        try {
            TopoSOR(run.model, run.model, run.display, U, nx, ny, 10.0, T, r);
        } catch (const FatalError& e) {
            tag = e.Tag();
            EXPECT_NE(e.Message().find("after the maximum of 250 iterations"), std::string::npos) << e.Message();
        }
    });
    EXPECT_EQ(tag, "TSOR1");

    EXPECT_TRUE(run.notices.boxes.empty());
    const auto lines = Lines(report);
    ASSERT_EQ(lines.size(), 2u * 3u);
    EXPECT_EQ(lines[0].rfind("iteration number = 100, maximum displacement = ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("iteration number = 200, maximum displacement = ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("X grid location = ", 0), 0u);
    EXPECT_EQ(run.display.calls.front(), "BeginSORDisplay()");
    // The display must be closed even though the solver leaves by an exception.
    EXPECT_EQ(run.display.calls.back(), "EndSORDisplay()");
    EXPECT_EQ(run.display.Count("SetIteration(250,"), 1);
    EXPECT_EQ(run.display.Count("SetElapsedTime("), 2);
    for (int i = 0; i <= nx + 1; ++i) ASSERT_EQ(U[i][0], 0.0); // the ghost border is never written
}

TEST_F(TopoSorTest, ConvergesToThePlateEquationOfTheLoad)
{
    const double width = 10.0;
    int n = 0;
    WithReport(dir, [&](std::FILE* r) { n = TopoSOR(run.model, run.model, run.display, U, nx, ny, width, T, r); });
    // Staying below the limit shows that the solver ended by converging; more than one iteration
    // shows that it had work to do.
    ASSERT_LT(n, run.model.m_maxIterations);
    ASSERT_GT(n, 1);

    // lambda E / 2 * (discrete Laplacian of U) / width^2 = T at every cell.
    const double stiffness = run.model.m_layerFactor * run.model.m_elasticModulus / 2.0 / (width * width);
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            // At the edge of the grid this reads the border, whose zeros are part of the equation
            // there.
            const double lap = U[i - 1][j] + U[i + 1][j] + U[i][j - 1] + U[i][j + 1] - 4.0 * U[i][j];
            // The load reaches about 1e5, so a difference of 1 is roughly one part in 100000.
            ASSERT_NEAR(stiffness * lap, T[i][j], 1.0) << i << "," << j;
        }
}

} // namespace

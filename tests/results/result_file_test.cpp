// Reading result files and step code files back: the exact layout of the run,
// a round trip through the engine's own writer, and clear failures for files
// that are missing, cut short or malformed and for steps, seams and columns
// that do not exist.
#include "core/model_dat.h"
#include "input/read_input.h"
#include "input/setup_units.h"
#include "reports/result_files.h"
#include "results/model_results.h"
#include "results/result_file.h"
#include "results/result_fixture.h"
#include "support/recording_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <span>

namespace {

using ::testing::HasSubstr;

TEST(ResultFile, ReadsHeaderAndEveryValueOfAHandWrittenFile)
{
    TempDir dir;
    ResultContent shape;
    shape.names = {"Seam Convergence", "Total Vertical Stress", "Overburden Stress", "Surface Effect Stress",
                  "Element Strain SF"};
    shape.units = {"m", "MPa", "MPa", "MPa", "Strain Safety Factor"};
    shape.value = [](int step, int c, int x, int y) {
        if (c == 4 && x == 2 && y == 3) return std::numeric_limits<double>::infinity();
        if (c == 4 && x == 3 && y == 3) return -std::numeric_limits<double>::infinity(); // NaN is refused
        return (step == 2 ? -1.0 : 1.0) * (c * 1.2345678e4 + x * 0.001234567 + y * 98765.4321);
    };
    const std::string path = dir.Write("a.f1", ResultText(shape));

    const ResultFile file = ResultFile::Open(path);
    EXPECT_EQ(file.Steps(), 2);
    EXPECT_EQ(file.NX(), 10);
    EXPECT_EQ(file.NY(), 20);
    EXPECT_EQ(file.Width(), 5.0);
    EXPECT_EQ(file.OriginX(), 100.0);
    EXPECT_EQ(file.OriginY(), -50.0);
    EXPECT_EQ(file.ColumnNames(), shape.names);
    EXPECT_EQ(file.Units(), shape.units);
    EXPECT_FALSE(file.IsSafetyFactorColumn(3));
    EXPECT_TRUE(file.IsSafetyFactorColumn(4));

    for (int step = 1; step <= 2; ++step) {
        const ResultStep rs = file.ReadStep(step);
        for (int c = 0; c < 5; ++c)
            for (int x = 1; x <= 10; ++x)
                for (int y = 1; y <= 20; ++y) {
                    const double want = AsWritten(shape.value(step, c, x, y));
                    if (std::isnan(want)) {
                        EXPECT_TRUE(std::isnan(rs.Value(c, x, y)));
                    } else {
                        ASSERT_EQ(rs.Value(c, x, y), want)
                            << "step " << step << " c " << c << " x " << x << " y " << y;
                    }
                }
        // The plan-view grid runs x fastest.
        const auto grid = rs.ColumnGrid(1);
        EXPECT_EQ(grid[(3 - 1) * 10 + (7 - 1)], rs.Value(1, 7, 3));
    }
    EXPECT_EQ(file.Value(2, 1, 10, 20), AsWritten(shape.value(2, 1, 10, 20)));
}

// The engine's writer, with every optional group on, read back value for value.
TEST(ResultFile, RoundTripsWhatTheRunWrites)
{
    TempDir dir;
    CModelDat m;
    RecordingNotices notices;
    m.m_pNotices = &notices;
    m.SetInputPath(dir.File("rt.inp"));
    m.m_numSeams = 2;
    m.m_numX = 10;
    m.m_numY = 20;
    m.m_numSteps = 2;
    m.m_elementWidth = 12.5;
    m.m_seamX[1] = 1000;
    m.m_seamY[1] = 2000.25;
    m.m_seamX[2] = -30;
    m.m_seamY[2] = 40;
    m.m_unitSystem = 1;
    m.m_surfaceEffects = 1;
    m.m_calcSafetyFactors = 1;
    m.m_calcRemoteStrains = 1;
    m.m_calcEnergy = 1;
    m.m_calcRoofStress = 1;
    SetupUnits(m, m, m);
    m.InitializeData();

    // Column k of seam s, element (x, y), step n.
    auto value = [](int n, int s, int k, int x, int y) {
        return (n * 7.0 + s * 3.0 + k) * 1234.5678 + x * 0.1 - y * 17.123456789;
    };
    std::vector<DCube*> grids = {&m.m_seamStress, &m.m_overburdenGrid, &m.m_mirrorStress, &m.m_interseamStress,
                                 &m.m_elemStrainSF, &m.m_pillarStressSF, &m.m_pillarStrainSF, &m.m_remoteDisp,
                                 &m.m_remoteStrainX, &m.m_remoteStrainY, &m.m_storedEnergy, &m.m_dissipatedEnergy,
                                 &m.m_inputEnergy, &m.m_storedReleased, &m.m_kineticReleased, &m.m_totalReleased,
                                 &m.m_roofStressX, &m.m_roofStressY, &m.m_roofCompression, &m.m_roofTension,
                                 &m.m_roofStressMax};
    for (int n = 1; n <= 2; ++n) {
        for (int s = 1; s <= 2; ++s)
            for (int x = 1; x <= 10; ++x)
                for (int y = 1; y <= 20; ++y) {
                    m.m_disp[s][x][y] = value(n, s, 0, x, y);
                    for (std::size_t k = 0; k < grids.size(); ++k)
                        (*grids[k])[s][x][y] = value(n, s, static_cast<int>(k) + 1, x, y);
                }
        m.m_elemStrainSF[1][4][5] = std::numeric_limits<double>::infinity();
        ASSERT_EQ(PrintElementStress(m, n), 0);
    }

    // The factor each column is written with (unit system 1: lengths in feet).
    const double lf = m.m_lengthFactor, sf = m.m_stressFactor, ef = m.m_energyFactor;
    const std::vector<double> factor = {lf, sf, sf, sf, sf, 1, 1, 1, lf, 1, 1, ef, ef, ef, ef, ef, ef,
                                        sf, sf, sf, sf, sf};
    const ModelResults results = ModelResults::Open(dir.File("rt.inp"));
    for (int s = 1; s <= 2; ++s) {
        const ResultFile& f = *results.Seam(s);
        ASSERT_EQ(f.Columns(), 22);
        EXPECT_EQ(f.ColumnNames()[21], "Maximum Roof Stress");
        EXPECT_EQ(f.Units()[0], "ft");
        EXPECT_EQ(f.Units()[5], "Strain Safety Factor");
        EXPECT_EQ(f.Width(), 12.5);
        EXPECT_EQ(f.OriginX(), AsWritten(m.m_seamX[s]));
        EXPECT_EQ(f.OriginY(), AsWritten(m.m_seamY[s])); // 2000.25 is written as 2000.2
        // Values are those of the last step for step 2; step 1 was overwritten
        // in the grids, so check step 2 fully and step 1 at one element.
        const ResultStep rs = f.ReadStep(2);
        for (int k = 0; k < 22; ++k)
            for (int x = 1; x <= 10; ++x)
                for (int y = 1; y <= 20; ++y) {
                    double want = value(2, s, k, x, y) * factor[static_cast<std::size_t>(k)];
                    if (s == 1 && k == 5 && x == 4 && y == 5) want = std::numeric_limits<double>::infinity();
                    ASSERT_EQ(rs.Value(k, x, y), AsWritten(want)) << "seam " << s << " column " << k;
                }
        EXPECT_EQ(f.Value(1, 0, 3, 4), AsWritten(value(1, s, 0, 3, 4) * lf));
    }
    // Unit system 1 gives coordinates in inches.
    EXPECT_EQ(results.LengthUnit(), "in");
}

// Every column of the column table, with every option on: written from its own
// grid at its place in the line, with the label of its unit kind, and found
// again by its name, its short name and its alias.
TEST(ResultFile, EveryTableColumnIsWrittenFromItsGridAndFoundByItsShortName)
{
    TempDir dir;
    CModelDat m;
    RecordingNotices notices;
    m.m_pNotices = &notices;
    m.SetInputPath(dir.File("all.inp"));
    m.m_numSeams = 2;
    m.m_numX = 10;
    m.m_numY = 10;
    m.m_numSteps = 1;
    m.m_elementWidth = 10;
    m.m_unitSystem = 0; // every factor 1
    m.m_surfaceEffects = m.m_calcSafetyFactors = m.m_calcRemoteStrains = m.m_calcEnergy = m.m_calcRoofStress = 1;
    SetupUnits(m, m, m);
    m.InitializeData();
    const std::span<const ResultColumn> table = ResultColumns();
    for (std::size_t k = 0; k < table.size(); ++k)
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) (m.*table[k].grid)[2][x][y] = 100.0 + static_cast<double>(k);
    ASSERT_EQ(PrintElementStress(m, 1), 0);

    const ResultFile f = ResultFile::Open(dir.File("all.f2"));
    ASSERT_EQ(f.Columns(), static_cast<int>(table.size()));
    const ResultStep rs = f.ReadStep(1);
    for (std::size_t k = 0; k < table.size(); ++k) {
        const ResultColumn& c = table[k];
        SCOPED_TRACE(c.name);
        const int index = static_cast<int>(k);
        EXPECT_EQ(f.ColumnNames()[k], c.name);
        EXPECT_EQ(f.Units()[k], c.fixedUnit != nullptr ? c.fixedUnit : UnitLabel(c.unit, m));
        EXPECT_EQ(rs.Value(index, 7, 3), 100.0 + static_cast<double>(k));
        EXPECT_EQ(f.FindColumn(c.shortName), index);
        if (c.alias != nullptr) {
            EXPECT_EQ(f.FindColumn(c.alias), index);
        }
        EXPECT_EQ(f.IsSafetyFactorColumn(index), c.unit == UnitKind::SafetyFactor);
    }
}

// A file cut at any point, or holding something else than numbers, fails with
// a message that says what is wrong and where.
TEST(ResultFile, MalformedFilesFailWithAClearMessage)
{
    ResultContent shape; // 2 steps of 200 lines
    const std::string good = ResultText(shape);
    auto lineStart = [&](int line) { // 1-based line number -> offset
        std::size_t pos = 0;
        for (int i = 1; i < line; ++i) pos = good.find('\n', pos) + 1;
        return pos;
    };
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> expected;
    };
    std::string badNumber = good;
    badNumber.replace(lineStart(3 + 205), 12, "   1.2.3e+00");
    std::string fewValues = good;
    fewValues.erase(lineStart(3 + 7) , good.find('\n', lineStart(3 + 7)) - lineStart(3 + 7));
    fewValues.insert(lineStart(3 + 7), "1, 2");
    std::string badCount = good;
    badCount.replace(lineStart(1), 5, "  2, ");
    badCount.replace(lineStart(1) + 5, 8, "    201,");
    // A header claiming 46340 x 46340 elements of 22 columns: one step would
    // need hundreds of GB, refused before anything is allocated or scanned.
    ResultContent wide;
    wide.nx = wide.ny = 1;
    wide.names.assign(22, "Seam Convergence");
    wide.units.assign(22, "m");
    std::string absurd = ResultText(wide);
    absurd.replace(0, absurd.find('\n'), "  1, 2147395600, 5, 46340, 46340, 0, 0");
    const std::vector<Case> cases = {
        {"empty", "", {"is empty"}},
        {"absurd grid", absurd, {"claims 46340 x 46340 elements of 22 columns", "more than the", "of memory"}},
        {"header only", good.substr(0, lineStart(4)), {"truncated", "step 1 is missing", "after its header"}},
        {"step 2 missing", good.substr(0, lineStart(4 + 200)), {"truncated", "step 2 is missing", "after step 1"}},
        {"step 2 short", good.substr(0, lineStart(4 + 257)), {"truncated", "step 2 is incomplete", "57 of 200"}},
        {"last line cut", good.substr(0, good.size() - 5),
         {"step 2 is incomplete", "199 of 200", "a line cut short"}},
        {"no unit line", good.substr(0, lineStart(3)), {"ends before its line of units"}},
        {"extra lines", good + "   1,    2,    3\n", {"more lines than the 2 steps"}},
        {"bad number", badNumber, {"line 208", "step 2", "x = 1, y = 5", "'1.2.3e+00' is not a number"}},
        {"few values", fewValues, {"line 10", "step 1", "x = 1, y = 7", "holds 2 values, not the 3"}},
        {"elements", badCount, {"201 elements but NX x NY = 10 x 20"}},
        {"not a result file", "hello world\n1\n2\n", {"does not start with a result header"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Write("a.f1", c.text);
        // Values are checked when a step is read.
        const std::string error = ErrorOf([&] {
            const ResultFile file = ResultFile::Open(path);
            for (int n = 1; n <= file.Steps(); ++n) file.ReadStep(n);
        });
        ASSERT_FALSE(error.empty());
        EXPECT_THAT(error, HasSubstr(path));
        for (const std::string& part : c.expected) EXPECT_THAT(error, HasSubstr(part));
    }
    // Limited to the steps a stopped run completed, a file cut short after
    // them is read up to there, and the step cut short is refused.
    TempDir dir;
    const std::string cut = dir.Write("cut.f1", good.substr(0, lineStart(4 + 257)));
    const ResultFile limited = ResultFile::Open(cut, 1);
    EXPECT_EQ(limited.Steps(), 1);
    EXPECT_EQ(limited.PromisedSteps(), 2);
    EXPECT_EQ(limited.ReadStep(1).Value(1, 3, 4), AsWritten(shape.value(1, 1, 3, 4)));
    EXPECT_THAT(ErrorOf([&] { limited.ReadStep(2); }), HasSubstr("step 2 was not completed"));
    EXPECT_THAT(ErrorOf([&] { ResultFile::Open(dir.Write("head.f1", good.substr(0, lineStart(4))), 1); }),
                HasSubstr("step 1 is missing"));

    // Blank lines after the last block and Windows line ends are harmless.
    std::string crlf;
    for (char ch : good) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    for (const std::string& text : {good + "\n  \n", crlf}) {
        const ResultFile file = ResultFile::Open(dir.Write("b.f1", text));
        EXPECT_EQ(file.ReadStep(2).Value(2, 10, 20), AsWritten(shape.value(2, 2, 10, 20)));
    }
}

// Large steps are parsed in parts on several threads; forced, so are these
// small ones.  Every value, and the error for a faulty file, must be those of
// one thread.
class ThreadedResultRead : public ::testing::Test {
protected:
    void SetUp() override { setenv("TAVISK_FORCE_THREADS", "1", 1); }
    void TearDown() override { unsetenv("TAVISK_FORCE_THREADS"); }

    // 7 x 13: 91 lines a step, which no thread count below splits evenly.
    static ResultContent Shape()
    {
        ResultContent shape;
        shape.nx = 7;
        shape.ny = 13;
        shape.names = {"Seam Convergence", "Total Vertical Stress", "Overburden Stress", "Surface Effect Stress",
                       "Element Strain SF"};
        shape.units = {"m", "MPa", "MPa", "MPa", "Strain Safety Factor"};
        shape.value = [](int step, int c, int x, int y) {
            if (c == 4 && (x + y) % 9 == 0) return std::numeric_limits<double>::infinity();
            if (c == 4 && (x * y) % 11 == 5) return -std::numeric_limits<double>::infinity(); // NaN is refused
            const int k = x * 31 + y * 17 + c * 7 + step;
            return (k % 23 - 11) * std::pow(10.0, k % 13 - 6) + 1.0 / k;
        };
        return shape;
    }
    static constexpr int kPerStep = 91;
    // Chunks of 64 bytes: a mark at every line, so that the parts split a
    // step's lines as evenly as they can.
    static constexpr std::size_t kLineChunks = 64;

    // Where element line e (from 0) of a step starts in the file's text.
    static std::size_t LineStart(const std::string& text, int step, int e)
    {
        std::size_t pos = 0;
        for (int i = 0; i < 3 + (step - 1) * kPerStep + e; ++i) pos = text.find('\n', pos) + 1;
        return pos;
    }
    static void ExpectSameBits(const ResultStep& a, const ResultStep& b)
    {
        ASSERT_EQ(a.Step(), b.Step());
        for (int c = 0; c < a.Columns(); ++c)
            for (int x = 1; x <= a.NX(); ++x)
                for (int y = 1; y <= a.NY(); ++y)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(a.Value(c, x, y)),
                              std::bit_cast<std::uint64_t>(b.Value(c, x, y)))
                        << "step " << a.Step() << ", column " << c << ", x = " << x << ", y = " << y;
    }
};

TEST_F(ThreadedResultRead, EveryThreadCountReadsTheSameBits)
{
    TempDir dir;
    const ResultFile file = ResultFile::Open(dir.Write("a.f1", ResultText(Shape())), 0, kLineChunks);
    for (int step = 1; step <= 2; ++step) {
        const ResultStep one = file.ReadStep(step, 1);
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(threads) + " threads");
            const ResultStep many = file.ReadStep(step, threads);
            ASSERT_EQ(many.Step(), step);
            for (int c = 0; c < file.Columns(); ++c)
                for (int x = 1; x <= file.NX(); ++x)
                    for (int y = 1; y <= file.NY(); ++y)
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(many.Value(c, x, y)),
                                  std::bit_cast<std::uint64_t>(one.Value(c, x, y)))
                            << "column " << c << ", x = " << x << ", y = " << y;
        }
    }
}

// Faulty lines of step 2 (element lines from 0; with 7 threads the last part
// holds 78..90, with 3 threads 60..90): every thread count names the first
// of them in the file, as one thread does.
TEST_F(ThreadedResultRead, TheFirstFaultyLineInTheFileIsNamed)
{
    const std::string good = ResultText(Shape());
    const int perStep = 91;
    auto lineStart = [&](int e) { // element line e of step 2 -> offset
        std::size_t pos = 0;
        for (int i = 0; i < 3 + perStep + e; ++i) pos = good.find('\n', pos) + 1;
        return pos;
    };
    struct Case {
        const char* what;
        std::vector<int> faulty; // a bad number in the first, too few values in the others
        int named;
    };
    const std::vector<Case> cases = {
        {"the last line", {90}, 90},
        {"the first line of the last part", {78}, 78},
        {"two in the last part", {88, 80}, 80},
        {"one in a middle part, one in the last", {85, 40}, 40},
        {"the first line of the step and the last", {90, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = good;
        // From the end of the file back, so that the offsets stay right.
        std::vector<int> order = c.faulty;
        std::sort(order.rbegin(), order.rend());
        for (int e : order) {
            const std::size_t pos = lineStart(e);
            const std::string bad = e == c.faulty.front() ? "1, 2, 3, x4, 5" : "1, 2";
            text.replace(pos, good.find('\n', pos) - pos, bad);
        }
        TempDir dir;
        const ResultFile file = ResultFile::Open(dir.Write("a.f1", text), 0, kLineChunks);
        EXPECT_EQ(file.ReadStep(1, 7).Value(0, 7, 13), AsWritten(Shape().value(1, 0, 7, 13)));
        const std::string one = ErrorOf([&] { file.ReadStep(2, 1); });
        EXPECT_THAT(one, HasSubstr("line " + std::to_string(4 + perStep + c.named) + " (step 2"));
        for (int threads : {2, 3, 7})
            EXPECT_EQ(ErrorOf([&] { file.ReadStep(2, threads); }), one) << threads << " threads";
    }
}

// A step is read and parsed a chunk per thread at a time; small chunks make
// a part read several (64 bytes: one line each; 200: two; 1000: fourteen).
// Values and errors must be those of one pass over the whole step.
TEST_F(ThreadedResultRead, SmallChunksReadTheSameBitsAndErrors)
{
    TempDir dir;
    const std::string good = ResultText(Shape());
    const std::size_t faultyLine = LineStart(good, 2, 83); // x = 7, y = 6: in a late chunk of every part
    std::string faulty = good;
    faulty.replace(faultyLine, good.find('\n', faultyLine) - faultyLine, "1, 2, 3, x4, 5");
    const ResultFile whole = ResultFile::Open(dir.Write("a.f1", good));
    const std::string onePass = ErrorOf([&] { ResultFile::Open(dir.Write("bad.f1", faulty)).ReadStep(2, 1); });
    ASSERT_THAT(onePass, HasSubstr("line " + std::to_string(4 + kPerStep + 83) + " (step 2, element x = 7, y = 6)"));

    for (std::size_t chunk : {std::size_t{64}, std::size_t{200}, std::size_t{1000}}) {
        const ResultFile file = ResultFile::Open(dir.File("a.f1"), 0, chunk);
        const ResultFile bad = ResultFile::Open(dir.File("bad.f1"), 0, chunk);
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(chunk) + "-byte chunks, " + std::to_string(threads) + " threads");
            for (int step = 1; step <= 2; ++step)
                ExpectSameBits(file.ReadStep(step, threads), whole.ReadStep(step, 1));
            EXPECT_EQ(ErrorOf([&] { bad.ReadStep(2, threads); }), onePass);
        }
    }
}

// A file changed after it was opened: cut short (named so even after a
// faulty line), or rewritten at the same size with step 2's last line
// blanked, so that the step no longer has the lines it had.
TEST_F(ThreadedResultRead, AFileChangedSinceItWasOpenedIsReported)
{
    const std::string good = ResultText(Shape());
    const std::size_t step2 = LineStart(good, 2, 0);
    const std::size_t lastLine = LineStart(good, 2, kPerStep - 1);
    std::string blanked = good;
    std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(lastLine) - 1, blanked.end() - 1, ' ');
    std::string faultyCut = good.substr(0, step2 + 700);
    faultyCut[step2 + 11] = 'x'; // the first value of step 2 (12 characters) ends in a letter
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut in step 2, after a faulty first line", faultyCut},
        {"one line too few in step 2", blanked},
    };
    for (const auto& [what, text] : cases)
        for (std::size_t chunk : {std::size_t{0}, std::size_t{200}})
            for (int threads : {1, 2, 3}) {
                SCOPED_TRACE(std::string(what) + ", chunks of " + std::to_string(chunk) + ", " +
                             std::to_string(threads) + " threads");
                TempDir dir;
                const ResultFile file = ResultFile::Open(dir.Write("a.f1", good), 0, chunk);
                dir.Write("a.f1", text);
                EXPECT_EQ(file.ReadStep(1, threads).Value(4, 7, 13), AsWritten(Shape().value(1, 4, 7, 13)));
                EXPECT_EQ(ErrorOf([&] { file.ReadStep(2, threads); }),
                          "cannot read step 2 of the result file " + file.Path() +
                              ": has it changed since it was opened?");
            }
}

TEST(ResultFile, MissingFilesStepsSeamsAndColumnsAreNamed)
{
    TempDir dir;
    ResultContent shape;
    shape.steps = 3;
    const std::string input = WriteRun(dir, "m", 2, shape);

    EXPECT_THAT(ErrorOf([&] { ResultFile::Open(dir.File("m.f7")); }),
                HasSubstr("cannot open the result file " + dir.File("m.f7")));
    EXPECT_THAT(ErrorOf([&] { ModelResults::Open(dir.File("other.inp")); }), HasSubstr("run the model first"));

    const ModelResults results = ModelResults::Open(input);
    EXPECT_EQ(results.Seams(), 2);
    EXPECT_EQ(results.Title(), "Test model m");
    EXPECT_DOUBLE_EQ(results.SeamZ(2), -200.0);
    EXPECT_THAT(ErrorOf([&] { results.Seam(3); }),
                HasSubstr("seam 3 does not exist: the model " + input + " has seams 1 to 2"));
    EXPECT_THAT(ErrorOf([&] { results.Seam(0); }), HasSubstr("seam 0 does not exist"));

    const ResultFile& f = *results.Seam(1);
    EXPECT_THAT(ErrorOf([&] { f.ReadStep(4); }),
                HasSubstr("step 4 does not exist: the result file " + f.Path() + " holds steps 1 to 3"));
    EXPECT_THAT(ErrorOf([&] { f.ReadStep(0); }), HasSubstr("step 0 does not exist"));

    // Columns by name in any case, by slug, by short name or by number.
    const std::vector<std::pair<std::string, int>> names = {
        {"Seam Convergence", 0}, {"total vertical stress", 1}, {"OVERBURDEN-STRESS", 2}, {"total_vertical_stress", 1},
        {"convergence", 0},      {"stress", 1},                {"overburden", 2},         {" 3 ", 2},
    };
    for (const auto& [name, index] : names) EXPECT_EQ(f.FindColumn(name), index) << name;
    for (const std::string bad : {"energy", "4", "0", "", "surface"}) {
        const std::string error = ErrorOf([&] { f.FindColumn(bad); });
        EXPECT_THAT(error, HasSubstr("unknown column '" + bad + "'"));
        EXPECT_THAT(error, HasSubstr("'Seam Convergence', 'Total Vertical Stress', 'Overburden Stress'"));
        EXPECT_THAT(error, HasSubstr("the short names 'convergence', 'stress', 'overburden'"));
    }
}

TEST(ResultFile, ModelWithoutReadableInputFileFallsBackToTheResultFiles)
{
    TempDir dir;
    ResultContent shape;
    shape.units = {"ft", "psi", "psi"};
    dir.Write("m.f1", ResultText(shape));
    dir.Write("m.f2", ResultText(shape));
    const ModelResults results = ModelResults::Open(dir.File("m.inp"));
    EXPECT_EQ(results.Seams(), 2);
    EXPECT_EQ(results.Title(), "m");
    EXPECT_EQ(results.LengthUnit(), "in");
    EXPECT_EQ(results.SeamZ(1), 0.0);
    const GridPlacement where = results.Placement(1, *results.Seam(1));
    EXPECT_EQ(where.originX, 100.0);
    EXPECT_EQ(where.originY, -50.0);
    EXPECT_EQ(where.width, 5.0);
    ASSERT_EQ(results.Notes().size(), 1u);
    EXPECT_THAT(results.Notes()[0], HasSubstr("cannot open the input file"));
}

TEST(ResultFile, PlacementTakesTheInputFilesDigitsOnlyWhenTheyAgree)
{
    TempDir dir;
    ResultContent shape;
    shape.originX = 123456.75; // written as 1.2346e+05
    shape.originY = -98765.4321;
    shape.width = 3.14159265;
    const std::string input = WriteRun(dir, "far", 1, shape);
    const ModelResults results = ModelResults::Open(input);
    const std::shared_ptr<const ResultFile> file = results.Seam(1);
    EXPECT_EQ(file->OriginX(), 123460.0);
    GridPlacement where = results.Placement(1, *file);
    EXPECT_EQ(where.originX, 123456.75);
    EXPECT_EQ(where.originY, -98765.4321);
    EXPECT_EQ(where.width, 3.14159265);
    EXPECT_EQ(where.z, -100.0);

    // An input file edited since the run: the result file's values stand.
    ResultContent moved = shape;
    moved.originX = 5000;
    moved.width = 4;
    dir.Write("far.inp", InputText("Moved", 1, 3, moved));
    where = ModelResults::Open(input).Placement(1, *file);
    EXPECT_EQ(where.originX, 123460.0);
    EXPECT_EQ(where.originY, -98765.0); // the corner is taken as a whole
    EXPECT_EQ(where.width, 3.1416);
}

TEST(StepCodeMap, ReadsRowsNorthFirstAndNamesTheFirstMissingCode)
{
    TempDir dir;
    // Seam 1: rows y = 3, 2, 1 of 4 codes; seam 2 written with blanks and a
    // line break in the middle of a row, which the run also accepts.
    const std::string path = dir.Write("m_Step2.chr", "AB1A\nAAAA\n1AAb\n" "A A A A\nA A\n 1 A\nAAA1\n");
    const StepCodeMap codes = ReadStepCodeMap(path, 2, 4, 3, 2);
    EXPECT_EQ(codes.Step(), 2);
    EXPECT_EQ(codes.Code(1, 2, 3), 'B');
    EXPECT_TRUE(codes.Mined(1, 3, 3));
    EXPECT_TRUE(codes.Mined(1, 1, 1));
    EXPECT_EQ(codes.Code(1, 4, 1), 'b');
    EXPECT_TRUE(codes.Mined(2, 3, 2));
    EXPECT_TRUE(codes.Mined(2, 4, 1));
    EXPECT_FALSE(codes.Mined(2, 1, 1));
    const auto grid = codes.MinedGrid(1); // x fastest, y = 1 first
    EXPECT_EQ(grid, (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));

    // Unknown number of seams: as many whole seams as the file holds.
    EXPECT_EQ(ReadStepCodeMap(path, 2, 4, 3, 0).Seams(), 2);

    const std::string truncated = ErrorOf([&] { ReadStepCodeMap(path, 2, 4, 3, 3); });
    EXPECT_THAT(truncated, HasSubstr("truncated: it holds 24 of the 36 codes"));
    EXPECT_THAT(truncated, HasSubstr("seam 3, x = 1, y = 3"));
    EXPECT_THAT(ErrorOf([&] { ReadStepCodeMap(dir.Write("p.chr", "AAAA\nAAAA\nAA"), 1, 4, 3, 1); }),
                HasSubstr("seam 1, x = 3, y = 1"));
    EXPECT_THAT(ErrorOf([&] { ReadStepCodeMap(dir.Write("r.chr", "AAAA\nAAAA\nAAAA\nA\n"), 1, 4, 3, 0); }),
                HasSubstr("13 codes, not a whole number of seams of 4 x 3"));
    EXPECT_THAT(ErrorOf([&] { ReadStepCodeMap(dir.File("none.chr"), 1, 4, 3, 1); }),
                HasSubstr("cannot open the step code file"));
}

// A real read of an input file: the step code files the reader writes give the
// mined-out elements of the map.
TEST(StepCodeMap, MapsTakeTheMinedElementsFromTheInputReadersFiles)
{
    TempDir dir;
    ResultContent shape;
    shape.nx = 10;
    shape.ny = 10;
    shape.steps = 2;
    InpBuilder input = RunInput("Codes", 1, 2, shape);
    // Step 1: nothing mined; step 2: the 3 x 2 block x = 2..4, y = 8..9.
    input.code = [](int n, int, int x, int y) { return n == 2 && x >= 2 && x <= 4 && y >= 8 && y <= 9 ? '1' : 'A'; };
    const std::string path = input.WriteTo(dir.File("c.inp"));
    CModelDat m;
    RecordingNotices notices;
    m.m_pNotices = &notices;
    m.SetInputPath(path);
    ASSERT_NO_THROW(ReadInput(m));
    dir.Write("c.f1", ResultText(shape));

    const ModelResults results = ModelResults::Open(path);
    const MapData map = results.Map(1, 2, 1);
    ASSERT_TRUE(map.MinedKnown());
    int mined = 0;
    for (int x = 1; x <= 10; ++x)
        for (int y = 1; y <= 10; ++y) mined += map.Mined(x, y);
    EXPECT_EQ(mined, 6);
    EXPECT_TRUE(map.Mined(2, 9));
    EXPECT_TRUE(map.Mined(4, 8));
    EXPECT_FALSE(map.Mined(5, 8));
    EXPECT_EQ(map.column, "Total Vertical Stress");
    EXPECT_EQ(map.unit, "MPa");
    EXPECT_EQ(map.lengthUnit, "m");
    EXPECT_EQ(map.Value(3, 7), AsWritten(shape.value(2, 1, 3, 7)));

    // Without the step's code file the map still has its values, and says why
    // it has no outline.
    std::filesystem::remove(dir.File("c_Step1.chr"));
    const MapData bare = results.Map(1, 1, 0);
    EXPECT_FALSE(bare.MinedKnown());
    EXPECT_THAT(bare.codesNote, HasSubstr("cannot open the step code file"));
}

} // namespace

// Design answers read from finished runs: a profile across a known field, a
// difference map of two known steps, the user's units on maps and exports,
// off-seam planes, and the run summary and pillar table of a bundled example
// checked against values read from its own result files.
#include "core/threads.h"
#include "results/commands.h"
#include "results/display_units.h"
#include "results/export.h"
#include "results/pillar_table.h"
#include "results/profile_line.h"
#include "results/result_fixture.h"
#include "results/run_summary.h"
#include "support/whole_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using ::testing::HasSubstr;

// 10 x 20 elements of width 5 at (100, -50); value of column c at step n:
// n * 1000 + c * 100 + x + y / 100.
ResultContent KnownField() { return ResultContent{}; }

TEST(Profile, SamplesTheElementsAlongTheLineForEveryStep)
{
    TempDir dir;
    const ResultContent r = KnownField();
    const ModelResults results = ModelResults::Open(WriteRun(dir, "m", 1, r));

    // Along the row of elements y = 3 (y = -50 + 2.5 * 5 = -37.5), across the
    // whole grid from x = 100 to 150.
    ProfileRequest q;
    q.x1 = 100;
    q.y1 = -37.5;
    q.x2 = 150;
    q.y2 = -37.5;
    q.column = "convergence";
    Profile p = SampleProfile(results, q);
    EXPECT_EQ(p.steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(p.unit, "m");
    EXPECT_EQ(p.lengthUnit, "m");
    ASSERT_EQ(p.samples.size(), 21u); // every half element, both ends
    for (const ProfileSample& s : p.samples) {
        EXPECT_EQ(s.ey, 3);
        EXPECT_EQ(s.ex, std::min(10, static_cast<int>(std::floor((s.x - 100) / 5)) + 1)) << s.x;
        for (int k = 0; k < 2; ++k)
            EXPECT_DOUBLE_EQ(s.values[static_cast<std::size_t>(k)], AsWritten((k + 1) * 1000.0 + s.ex + 0.03));
    }
    EXPECT_DOUBLE_EQ(p.samples.back().distance, 50.0);

    // A diagonal through one step: the element under each sample.
    q.x2 = 125;
    q.y2 = 50;
    q.steps = {2};
    q.column = "stress";
    p = SampleProfile(results, q);
    for (const ProfileSample& s : p.samples) {
        const int ex = static_cast<int>(std::floor((s.x - 100) / 5)) + 1;
        const int ey = std::min(20, static_cast<int>(std::floor((s.y + 50) / 5)) + 1);
        EXPECT_DOUBLE_EQ(s.values[0], AsWritten(2000.0 + 100 + ex + ey / 100.0)) << s.x << "," << s.y;
    }

    // The CSV: one header, one line per sample.
    WriteProfileCsv(dir.File("p.csv"), p);
    std::istringstream csv(ReadFile(dir.File("p.csv")));
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(header, "distance (m),x (m),y (m),element x,element y,Total Vertical Stress step 2 (MPa)");
}

TEST(Profile, BadRequestsAreRefusedWithTheReason)
{
    TempDir dir;
    const ModelResults results = ModelResults::Open(WriteRun(dir, "m", 1, KnownField()));
    struct Case {
        double x1, y1, x2, y2;
        std::vector<int> steps;
        std::string column;
        int plane;
        const char* message;
    };
    const Case cases[] = {
        {90, 0, 120, 0, {}, "", 0, "leaves the grid of seam 1, which covers x = 100 to 150, y = -50 to 50 m"},
        {110, 0, 110, 60, {}, "", 0, "leaves the grid"},
        {110, 0, 110, 0, {}, "", 0, "has no length"},
        {110, 0, 120, 0, {3}, "", 0, "step 3 does not exist"},
        {110, 0, 120, 0, {}, "roof sag", 0, "unknown column 'roof sag'"},
        {110, 0, 120, 0, {}, "", 1, "has no off-seam planes"},
    };
    for (const Case& c : cases) {
        ProfileRequest q{c.x1, c.y1, c.x2, c.y2, 1, c.plane, c.column, c.steps};
        EXPECT_THAT(ErrorOf([&] { SampleProfile(results, q); }), HasSubstr(c.message));
    }
    EXPECT_EQ(ParseSteps("1,3-5"), (std::vector<int>{1, 3, 4, 5}));
    for (const char* bad : {"", "0", "4-2", "a", "1,,2"}) EXPECT_THAT(ErrorOf([&] { ParseSteps(bad); }), HasSubstr("steps must be")) << bad;
    EXPECT_EQ(ParsePoint("-2.5, 1e3"), (std::pair<double, double>{-2.5, 1000.0}));
    for (const char* bad : {"1", "1,x", "1;2", "nan,1"}) EXPECT_THAT(ErrorOf([&] { ParsePoint(bad); }), HasSubstr("a point is two numbers")) << bad;
}

TEST(DifferenceMap, IsTheChangeBetweenTwoKnownSteps)
{
    TempDir dir;
    ResultContent r = KnownField();
    r.steps = 3;
    // Step 3 adds 2 x (x - 5) to step 1's stress: a gain east of x = 5, a
    // loss west of it.
    r.value = [](int step, int c, int x, int y) {
        return c == 1 ? 1e6 + (step == 3 ? 2.0e5 * (x - 5) : 0.0) + y : step * 10.0 + c;
    };
    r.units = {"m", "Pa", "Pa"};
    const ModelResults results = ModelResults::Open(WriteRun(dir, "m", 1, r, [](int, int, int) { return false; }, 2));
    const std::shared_ptr<const ResultFile> file = results.Seam(1);
    const ResultStep now = file->ReadStep(3), before = file->ReadStep(1);
    const MapData map = results.Map(*file, now, 1, 1, &before);
    EXPECT_TRUE(map.difference);
    EXPECT_EQ(map.baseStep, 1);
    // Changes up to 1e6 Pa are shown in MPa.
    EXPECT_EQ(map.unit, "MPa");
    for (int x = 1; x <= r.nx; ++x)
        for (int y = 1; y <= r.ny; ++y)
            EXPECT_NEAR(map.Value(x, y), (AsWritten(1e6 + 2.0e5 * (x - 5) + y) - AsWritten(1e6 + y)) * 1e-6, 1e-12);
    EXPECT_DOUBLE_EQ(map.Value(5, 1), 0.0);
}

TEST(UserUnits, FeetAndReadableStressesOnMapsAndExports)
{
    EXPECT_EQ(CoordinateUnit(1).label, "ft");
    EXPECT_DOUBLE_EQ(CoordinateUnit(1).factor, 1.0 / 12.0);
    struct Case {
        const char* unit;
        double largest;
        const char* shown;
        double factor;
    };
    const Case cases[] = {{"Pa", 2.5e6, "MPa", 1e-6}, {"Pa", 5e3, "kPa", 1e-3}, {"Pa", 50, "Pa", 1},
                          {"Joules", 3e7, "MJ", 1e-6}, {"psi", 5e6, "psi", 1}, {"MPa", 30, "MPa", 1}};
    for (const Case& c : cases) {
        const DisplayUnit u = ReadableUnit(c.unit, c.largest);
        EXPECT_EQ(u.label, c.shown) << c.unit << " " << c.largest;
        EXPECT_DOUBLE_EQ(u.factor, c.factor);
    }

    // Unit system 1: the input holds inches, the result file feet.
    TempDir dir;
    ResultContent r = KnownField();
    r.width = 120;
    r.originX = 1200;
    r.originY = -600;
    r.units = {"ft", "psi", "psi"};
    const ModelResults results = ModelResults::Open(WriteRun(dir, "m", 1, r, [](int, int, int) { return false; }, 1));
    const MapData map = results.Map(1, 1, 0);
    EXPECT_EQ(map.lengthUnit, "ft");
    EXPECT_DOUBLE_EQ(map.originX, 100.0);
    EXPECT_DOUBLE_EQ(map.originY, -50.0);
    EXPECT_DOUBLE_EQ(map.width, 10.0);
    EXPECT_EQ(map.unit, "ft");
    EXPECT_DOUBLE_EQ(map.Value(2, 3), AsWritten(1000 + 2 + 0.03)); // the file's values stay

    ExportRequest e;
    e.format = ExportFormat::Asc;
    e.step = 1;
    e.column = "stress";
    const std::vector<std::string> written = ExportResults(results, e);
    const std::string asc = ReadFile(written.front());
    EXPECT_THAT(asc, HasSubstr("xllcorner     100\n"));
    EXPECT_THAT(asc, HasSubstr("cellsize      10\n"));
}

// An off-seam file as the run writes it: steps, blocks, width, ONX, ONY, X, Y;
// five columns; displacement then slopes and strains.
std::string OffSeamText(int steps, int onx, int ony, double width, double x0, double y0)
{
    char buf[256];
    std::string t;
    std::snprintf(buf, sizeof buf, "%3i, %7i, %12.5g, %3i, %3i, %12.5g, %12.5g\n", steps, onx * ony, width, onx, ony,
                  x0, y0);
    t += buf;
    t += "  5, Off-seam Displacement, X-Slope, Y-Slope, X-Strain, Y-Strain\n";
    t += "  5, m, Slope, Slope, Strain, Strain \n";
    for (int n = 1; n <= steps; ++n)
        for (int x = 1; x <= onx; ++x)
            for (int y = 1; y <= ony; ++y) {
                std::snprintf(buf, sizeof buf, "%12.5g, %12.5g, %12.5g, %12.5g, %12.5g \n", n * 0.1 + x * 0.01,
                              1e-3 * y, 0.0, 0.0, 0.0);
                t += buf;
            }
    return t;
}

TEST(OffSeamPlanes, MapAndExportOnTheirOwnGrid)
{
    TempDir dir;
    const ResultContent r = KnownField();
    const std::string input = WriteRun(dir, "m", 1, r);
    // The input file with one plane of 4 x 3 blocks of 20 at (60, -80), Z = -10.
    InpBuilder withPlane = RunInput("Test model m", 1, 3, r);
    withPlane.offSeamPlanes = 1;
    withPlane.offSeam = {20, 60, -80, 4, 3, {-10}};
    withPlane.WriteTo(input);
    dir.Write("m.of1", OffSeamText(2, 4, 3, 20, 60, -80));
    const ModelResults results = ModelResults::Open(input);
    EXPECT_EQ(results.Planes(), 1);
    const std::shared_ptr<const ResultFile> plane = results.Plane(1);
    const ResultStep step = plane->ReadStep(2);
    const MapData map = results.Map(*plane, step, 0, 0, nullptr, 1);
    EXPECT_EQ(map.plane, 1);
    EXPECT_EQ(map.nx, 4);
    EXPECT_DOUBLE_EQ(map.originX, 60);
    EXPECT_DOUBLE_EQ(map.planeZ, -10);
    EXPECT_EQ(map.column, "Off-seam Displacement");
    EXPECT_DOUBLE_EQ(map.Value(3, 1), AsWritten(0.2 + 0.03));
    EXPECT_FALSE(map.MinedKnown());

    ExportRequest e;
    e.plane = 1;
    e.step = 2;
    const std::vector<std::string> written = ExportResults(results, e);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_THAT(written.front(), HasSubstr("m_plane1_step2.vti"));
    EXPECT_THAT(ReadFile(written.front()), HasSubstr("Origin=\"60 -80 -10\""));

    EXPECT_THAT(ErrorOf([&] { results.Plane(2); }), HasSubstr("off-seam plane 2 does not exist"));
    // An off-seam file of another run (three steps against two).
    dir.Write("m.of1", OffSeamText(3, 4, 3, 20, 60, -80));
    const ModelResults again = ModelResults::Open(input);
    EXPECT_THAT(ErrorOf([&] { again.Plane(1); }), HasSubstr("they come from different runs"));
}

TEST(ModelResults, ResultFilesOfAnotherModelAreRefused)
{
    TempDir dir;
    const std::string input = WriteRun(dir, "m", 1, KnownField());
    ResultContent other = KnownField();
    other.nx = 12;
    dir.Write("m.f1", ResultText(other));
    const ModelResults results = ModelResults::Open(input);
    EXPECT_THAT(ErrorOf([&] { results.Seam(1); }), HasSubstr("the results come from another model"));
}

// The longwall example, run by the engine into a fresh folder once.
class LongwallExample : public ::testing::Test {
protected:
    static TempDir* s_dir;
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        const std::string src = std::string(TAVISK_SOURCE_DIR) + "/examples/longwall/longwall.inp";
        std::filesystem::copy_file(src, s_dir->File("longwall.inp"));
        CModelDat model;
        RunModelIn(model, s_dir->File("longwall.inp"));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Input() { return s_dir->File("longwall.inp"); }
};
TempDir* LongwallExample::s_dir = nullptr;

TEST_F(LongwallExample, SummaryAgreesWithTheResultFiles)
{
    const ModelResults results = ModelResults::Open(Input());
    const std::vector<PillarRecord> pillars = PillarTable(results, {});
    const RunSummary summary = SummariseRun(results, pillars, {0.8, 1.5});
    const std::shared_ptr<const ResultFile> file = results.Seam(1);
    const ResultFile& rf = *file;
    ASSERT_EQ(summary.steps.size(), static_cast<std::size_t>(rf.Steps()));
    const int released = rf.FindColumn("Total Energy Released");
    const int pillarSF = rf.FindColumn("Pillar Stress SF");

    for (const StepSummary& s : summary.steps) {
        SCOPED_TRACE("step " + std::to_string(s.step));
        const ResultStep values = rf.ReadStep(s.step);
        double maxConv = -1e300, maxStress = -1e300, energy = 0;
        for (int x = 1; x <= rf.NX(); ++x)
            for (int y = 1; y <= rf.NY(); ++y) {
                maxConv = std::max(maxConv, values.Value(0, x, y));
                maxStress = std::max(maxStress, values.Value(1, x, y));
                energy += values.Value(released, x, y);
            }
        EXPECT_EQ(s.convergence.value, maxConv);
        EXPECT_EQ(values.Value(0, s.convergence.x, s.convergence.y), maxConv);
        EXPECT_DOUBLE_EQ(s.convergence.modelX, (s.convergence.x - 0.5) * rf.Width());
        EXPECT_EQ(s.stress.value, maxStress);
        EXPECT_EQ(values.Value(1, s.stress.x, s.stress.y), maxStress);
        EXPECT_TRUE(s.hasEnergy);
        EXPECT_DOUBLE_EQ(s.releasedEnergy, energy);
        EXPECT_EQ(s.abutments, 1);
        EXPECT_EQ(s.pillars, 6); // the chain pillars between the entries

        // Every chain pillar is bounded by mined-out entries, so the run
        // found the same pillar: its factor in the result file is the table's
        // to the file's five digits.  The counts below the thresholds follow.
        int below08 = 0, below15 = 0;
        for (const PillarRecord& p : pillars) {
            if (p.step != s.step || p.abutment) continue;
            ASSERT_TRUE(p.hasFactor);
            EXPECT_EQ(values.Value(pillarSF, p.xFirst, p.yFirst), AsWritten(p.stressFactor)) << "pillar " << p.id;
            below08 += p.stressFactor < 0.8;
            below15 += p.stressFactor < 1.5;
        }
        EXPECT_EQ(s.below, (std::vector<int>{below08, below15}));
        ASSERT_FALSE(s.lowest.empty());
        for (std::size_t i = 1; i < s.lowest.size(); ++i)
            EXPECT_LE(s.lowest[i - 1].stressFactor, s.lowest[i].stressFactor);
    }
    const std::string text = SummaryText(summary);
    EXPECT_THAT(text, HasSubstr("Seam 1, step 4\n"));
    EXPECT_THAT(text, HasSubstr("largest vertical stress"));
}

TEST_F(LongwallExample, DesignOutputsWriteTheTableAndSummaryAndLeaveTheRunsFiles)
{
    const std::string report = ReadFile(s_dir->File("longwall.out"));
    const std::string f1 = ReadFile(s_dir->File("longwall.f1"));
    std::ostringstream out, err;
    DesignOptions o;
    o.modelPath = Input();
    ASSERT_EQ(RunDesignOutputs(o, "test", out, err), 0) << err.str();
    EXPECT_EQ(ReadFile(s_dir->File("longwall.out")), report);
    EXPECT_EQ(ReadFile(s_dir->File("longwall.f1")), f1);
    const std::string table = ReadFile(s_dir->File("longwall_pillars.csv"));
    EXPECT_EQ(table.substr(0, table.find('\n')),
              "seam,step,id,kind,elements,width (m),length (m),height (m),width/height,area (m2),true area (m2),"
              "centroid x (m),centroid y (m),x min (m),x max (m),y min (m),y max (m),mean stress (MPa),"
              "peak stress (MPa),load (MN),formed step,formed load (MN),load increase (MN),yielded fraction,"
              "yield north (m),yield east (m),yield south (m),yield west (m),core width (m),"
              "multiple-seam stress (MPa),strength (MPa),strength strain,stress SF,strain SF,past peak,flags");
    EXPECT_THAT(table, HasSubstr("\n1,1,2,pillar,54,30,45,3,10,1350,1350,"));
    EXPECT_EQ(ReadFile(s_dir->File("longwall_summary.txt")) + "\nPillar table: " + s_dir->File("longwall_pillars.csv") +
                  "\nSummary: " + s_dir->File("longwall_summary.txt") + "\n",
              out.str());
    // The summary takes its peaks from the pillar table's reading of the
    // steps: it is the summary that reads them again by itself.
    const ModelResults results = ModelResults::Open(Input());
    EXPECT_EQ(ReadFile(s_dir->File("longwall_summary.txt")),
              SummaryText(SummariseRun(results, PillarTable(results, {}), o.thresholds)));
}

// The result files are read back on the threads the design outputs are given
// (a run's --threads), and the table and summary do not depend on them.
TEST_F(LongwallExample, DesignOutputsReadOnTheThreadsTheyAreGiven)
{
    setenv("TAVISK_FORCE_THREADS", "1", 1); // threads even on this small grid
    std::string written[2];
    for (int threads : {1, 2}) {
        std::ostringstream out, err;
        DesignOptions o;
        o.modelPath = Input();
        o.threads = threads;
        tavisk::threads::SharedTeam().TakePeak();
        EXPECT_EQ(RunDesignOutputs(o, "test", out, err), 0) << err.str();
        EXPECT_EQ(tavisk::threads::SharedTeam().TakePeak(), threads);
        written[threads - 1] =
            ReadFile(s_dir->File("longwall_pillars.csv")) + ReadFile(s_dir->File("longwall_summary.txt"));
    }
    unsetenv("TAVISK_FORCE_THREADS");
    EXPECT_FALSE(written[0].empty());
    EXPECT_EQ(written[0], written[1]);
}

// Result files with fewer columns than an answer reads are refused with the
// file's name before any value is read: the pillar table reads convergence
// and stress, the summary the three base columns.
TEST(DesignOutputs, FilesWithTooFewColumnsAreRefused)
{
    struct Case {
        int columns;
        bool summary;
        const char* error; // "" for none
    };
    const Case cases[] = {
        {1, false, "fewer than the two columns of the pillar table"},
        {1, true, "fewer than the two columns of the pillar table"},
        {2, false, ""},
        {2, true, "fewer than the three base columns"},
        {3, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + (c.summary ? " columns, with the summary" : " columns"));
        TempDir dir;
        ResultContent r;
        r.names.resize(static_cast<std::size_t>(c.columns));
        r.units.resize(static_cast<std::size_t>(c.columns));
        DesignOptions o;
        o.modelPath = WriteRun(dir, "m", 1, r);
        o.summary = c.summary;
        std::ostringstream out, err;
        const int status = RunDesignOutputs(o, "test", out, err);
        if (*c.error == '\0') {
            EXPECT_EQ(status, 0) << err.str();
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_THAT(err.str(), HasSubstr(dir.File("m.f1")));
            EXPECT_THAT(err.str(), HasSubstr(c.error));
        }
    }
}

} // namespace

namespace {

// Loading stages from a schedule (MODEL_stages.txt) become the pillar
// table's last column, step by step; a step without a stage stays empty.
TEST_F(LongwallExample, StageFileAddsTheLoadingStageOfEachStep)
{
    const std::string stages = s_dir->Write("longwall_stages.txt", "# step, loading stage\n1, development\n3, headgate; tailgate\n");
    std::ostringstream out, err;
    DesignOptions o;
    o.modelPath = Input();
    const int status = RunDesignOutputs(o, "test", out, err);
    std::filesystem::remove(stages); // the other tests expect none
    ASSERT_EQ(status, 0) << err.str();
    std::istringstream table(ReadFile(s_dir->File("longwall_pillars.csv")));
    std::string line;
    std::getline(table, line);
    EXPECT_THAT(line, ::testing::EndsWith(",flags,loading stage"));
    const char* expected[] = {"", ",development", ",", ",headgate; tailgate", ","};
    int rows = 0;
    while (std::getline(table, line)) {
        const int step = std::stoi(line.substr(line.find(',') + 1));
        ASSERT_TRUE(step >= 1 && step <= 4) << line;
        EXPECT_THAT(line, ::testing::EndsWith(expected[step])) << line;
        ++rows;
    }
    EXPECT_GT(rows, 0);

    s_dir->Write("longwall_stages.txt", "1, development\nfive, late\n");
    std::ostringstream out2, err2;
    EXPECT_NE(RunDesignOutputs(o, "test", out2, err2), 0);
    std::filesystem::remove(s_dir->File("longwall_stages.txt"));
    EXPECT_THAT(err2.str(), HasSubstr("longwall_stages.txt line 2: expected \"step, stage\""));
}

} // namespace

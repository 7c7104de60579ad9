// tavisk pillars, summary and profile, and the new map options, as a child
// process on a small model with pillars and an off-seam plane that the real
// program has just run: what they write, that the run's own files stay as the
// calculation wrote them, and the messages and exit statuses for bad input.
#ifdef TAVISK_HAVE_RENDER

#include "support/inp_builder.h"
#include "support/temp_dir.h"
#include "tavisk_child.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> Files(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("tavisk.std", 0) != 0) names.insert(entry.path().filename().string());
    return names;
}

// 20 x 10 elements of 5 m of strain-softening coal, two steps: rooms every
// fourth row and column (four pillars of 3 x 3 elements) in step 1, the west
// one turned to gob in step 2; one off-seam plane; safety factors on.
InpBuilder PillarModel()
{
    InpBuilder b;
    b.nx = 20;
    b.ny = 10;
    b.steps = 2;
    b.safety = 1;
    b.materials = {{2, 2.0e7, 0.01, 8.0e6, 0.03, 0}, {5, 6.0e6, 1.0e9, 2.0e7, 1, 0.25}};
    b.offSeamPlanes = 1;
    b.offSeam.width = 10;
    b.offSeam.numX = 8;
    b.offSeam.numY = 6;
    b.offSeam.z = {-150};
    b.code = [](int step, int, int x, int y) {
        const bool inPanel = x >= 3 && x <= 19 && y >= 3 && y <= 7;
        if (!inPanel) return 'A';
        if ((x - 3) % 4 == 0 || (y - 3) % 4 == 0) return '1';
        return (step == 2 && x < 8) ? 'B' : 'A';
    };
    return b;
}

class TaviskDesign : public ::testing::Test {
protected:
    static TempDir* s_dir;
    static TaviskResult s_run;

    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        PillarModel().WriteTo(s_dir->File("model.inp"));
        s_run = Tavisk(*s_dir, "run model.inp --sf-thresholds 1,2,3");
        ASSERT_EQ(s_run.status, 0) << s_run.err;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    const TempDir& Dir() const { return *s_dir; }
};

TempDir* TaviskDesign::s_dir = nullptr;
TaviskResult TaviskDesign::s_run;

TEST_F(TaviskDesign, RunEndsWithTheSummaryAndLeavesTheReportAsTheCalculationWritesIt)
{
    EXPECT_TRUE(Has(s_run.out, "Run summary: End-to-end test model")) << s_run.out;
    EXPECT_TRUE(Has(s_run.out, "below 3")) << s_run.out;
    EXPECT_TRUE(Has(s_run.out, "Seam 1, step 2")) << s_run.out;
    EXPECT_TRUE(std::filesystem::exists(Dir().File("model_pillars.csv")));
    EXPECT_EQ(ReadFile(Dir().File("model_summary.txt")) + "\nPillar table: ./model_pillars.csv\nSummary: "
                                                         "./model_summary.txt\n",
              s_run.out.substr(s_run.out.find("Run summary:")));

    // The same model run without the design outputs writes the same files.
    TempDir plain;
    PillarModel().WriteTo(plain.File("model.inp"));
    const TaviskResult r = Tavisk(plain, "run model.inp --no-summary");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Has(r.out, "Run summary"));
    EXPECT_FALSE(std::filesystem::exists(plain.File("model_pillars.csv")));
    for (const char* name : {"model.f1", "model.of1", "model_Step2.chr"})
        EXPECT_EQ(ReadFile(plain.File(name)), ReadFile(Dir().File(name))) << name;

    // Step 2 turned the west pillar to gob: they are excavation in the table,
    // the east pillars are still listed with a factor.
    const std::string table = ReadFile(Dir().File("model_pillars.csv"));
    auto pillarsOfStep = [&](const std::string& step) {
        int n = 0;
        std::istringstream lines(table);
        for (std::string line; std::getline(lines, line);)
            n += line.rfind("1," + step + ",", 0) == 0 && line.find(",pillar,") != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(pillarsOfStep("1"), 4);
    EXPECT_EQ(pillarsOfStep("2"), 3);
}

TEST_F(TaviskDesign, PillarsSummaryProfileAndMapOptionsWriteTheirFiles)
{
    TaviskResult r = Tavisk(Dir(), "pillars model.inp");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "./model_pillars.csv\n");
    r = Tavisk(Dir(), "summary model.inp --sf-thresholds 0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(ReadFile(Dir().File("model_summary.txt")), "below 0.5")) << r.out;

    r = Tavisk(Dir(), "profile model.inp --from 0,30 --to 80,30 --steps 1,2 -o prof");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "prof.csv\nprof.png\n");
    const std::string csv = ReadFile(Dir().File("prof.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "distance (m),x (m),y (m),element x,element y,Total Vertical Stress step 1 (MPa),"
              "Total Vertical Stress step 2 (MPa)");
    EXPECT_EQ(QImage(QString::fromStdString(Dir().File("prof.png"))).width(), 960);

    for (const char* args : {"plot model.inp --column stress --difference 1 -o d.png",
                             "plot model.inp --pillars --column pillar-stress-sf -o p.png",
                             "plot model.inp --plane 1 --column 1 -o o.png"}) {
        r = Tavisk(Dir(), args);
        EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
    }
    r = Tavisk(Dir(), "plot model.inp --column stress --difference 1");
    EXPECT_EQ(r.out, "./model_seam1_step2_total-vertical-stress_change-from1.png\n");
    r = Tavisk(Dir(), "export model.inp --format asc --plane 1 --step 2 --column 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "./model_plane1_step2_off-seam-displacement.asc\n");
}

TEST_F(TaviskDesign, BadInputGivesAMessageAndNoFile)
{
    // Result files of another model next to this model's input file.
    TempDir other;
    std::filesystem::copy_file(Dir().File("model.inp"), other.File("model.inp"));
    InpBuilder small;
    small.nx = 10;
    small.ny = 10;
    small.WriteTo(other.File("small.inp"));
    ASSERT_EQ(Tavisk(other, "run small.inp --no-summary").status, 0);
    std::filesystem::copy_file(other.File("small.f1"), other.File("model.f1"));

    struct Case {
        const TempDir* dir;
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {&Dir(), "profile model.inp --from 0,30 --to 120,30 -o bad", "leaves the grid of seam 1"},
        {&Dir(), "profile model.inp --from 0,30 --to 10,30 --steps 3 -o bad", "step 3 does not exist"},
        {&Dir(), "profile model.inp --from 0,30 --to 10,30 --plane 2 -o bad", "off-seam plane 2 does not exist"},
        {&Dir(), "profile model.inp --from '0;30' --to 10,30 -o bad", "a point is two numbers"},
        {&Dir(), "plot model.inp --column stress --difference 3 -o bad.png", "step 3 does not exist"},
        {&Dir(), "plot model.inp --difference 1 -o bad.png", "needs one column"},
        {&Dir(), "plot model.inp --plane 2 -o bad.png", "off-seam plane 2 does not exist"},
        {&Dir(), "plot model.inp --plane 1 --pillars -o bad.png", "--pillars cannot label an off-seam plane"},
        {&Dir(), "export model.inp --format vtk --plane 0", "off-seam plane 0 does not exist"},
        {&Dir(), "summary model.inp --sf-thresholds 1,-2", "must be positive numbers"},
        // No run record vouches for them: refused before they are read, as plot and export do.
        {&other, "pillars model.inp", "the results cannot be vouched for"},
        {&other, "profile model.inp --from 0,0 --to 10,10 -o bad", "the results cannot be vouched for"},
    };
    for (const Case& c : cases) {
        const std::set<std::string> before = Files(*c.dir);
        const TaviskResult r = Tavisk(*c.dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, c.message)) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args << "\n" << r.out;
        EXPECT_EQ(Files(*c.dir), before) << c.args;
    }
}

} // namespace

#endif // TAVISK_HAVE_RENDER

// tavisk plot and tavisk export as a child process, on the result files of a
// small model that the real program has just run: the pictures and files they
// write, and their messages and exit statuses for bad input.
#ifdef TAVISK_HAVE_RENDER

#include "support/inp_builder.h"
#include "support/temp_dir.h"
#include "tavisk_child.h"

#include <QImage>
#include <QString>

#include "support/vouch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The files of a folder with one of the extensions.
std::set<std::string> FilesEndingIn(const TempDir& dir, const std::vector<std::string>& extensions)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        for (const std::string& ext : extensions)
            if (entry.path().extension() == ext) names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One small two-step model, run once by the real program for every test.
class TaviskMaps : public ::testing::Test {
protected:
    static TempDir* s_dir;

    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        InpBuilder b;
        b.nx = 20;
        b.ny = 10;
        b.steps = 2;
        b.WriteTo(s_dir->File("model.inp"));
        const TaviskResult run = Tavisk(*s_dir, "run model.inp");
        ASSERT_EQ(run.status, 0) << run.err;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    const TempDir& Dir() const { return *s_dir; }
};

TempDir* TaviskMaps::s_dir = nullptr;

TEST_F(TaviskMaps, HelpListsAndExplainsBothCommands)
{
    const TaviskResult top = Tavisk(Dir(), "--help");
    EXPECT_EQ(top.status, 0);
    EXPECT_TRUE(Has(top.out, "  plot ")) << top.out;
    EXPECT_TRUE(Has(top.out, "Draw a plan-view map")) << top.out;
    EXPECT_TRUE(Has(top.out, "  export ")) << top.out;
    EXPECT_TRUE(Has(top.out, "VTK XML image data")) << top.out;

    const TaviskResult plot = Tavisk(Dir(), "plot --help");
    EXPECT_EQ(plot.status, 0);
    for (const char* word : {"MODEL.inp", "--seam", "--step", "--column", "-o,--output", "--width", "--height",
                             "Exit status"})
        EXPECT_TRUE(Has(plot.out, word)) << word << "\n" << plot.out;
    const TaviskResult exp = Tavisk(Dir(), "export --help");
    EXPECT_EQ(exp.status, 0);
    for (const char* word : {"MODEL.inp", "--format", "vtk|asc", "--seam", "--step", "--column", "--output-folder"})
        EXPECT_TRUE(Has(exp.out, word)) << word << "\n" << exp.out;
}

TEST_F(TaviskMaps, PlotWritesAPictureOfTheAskedSize)
{
    const TaviskResult r = Tavisk(Dir(), "plot model.inp --step 1 --column stress -o stress.png --width 640 --height 420");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stress.png\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
    const QImage image(QString::fromStdString(Dir().File("stress.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 420));
    // A map, not a blank picture: cells, text and a colour bar in many colours.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
}

TEST_F(TaviskMaps, PlotWithoutOptionsDrawsTheLastStepNextToTheModel)
{
    const TaviskResult r = Tavisk(Dir(), "plot model.inp");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = "./model_seam1_step2.png";
    EXPECT_EQ(r.out, expected + "\n");
    const QImage image(QString::fromStdString(Dir().File(expected)));
    ASSERT_FALSE(image.isNull());
    // Three maps side by side.
    EXPECT_GT(image.width(), 2 * image.height());
}

TEST_F(TaviskMaps, ExportWritesVtkAndAscFiles)
{
    const TaviskResult vtk = Tavisk(Dir(), "export model.inp --format vtk --output-folder .");
    ASSERT_EQ(vtk.status, 0) << vtk.err;
    const std::vector<std::string> vtis = Lines(vtk.out);
    ASSERT_EQ(vtis.size(), 2u) << vtk.out; // one per step
    for (const std::string& path : vtis) {
        const std::string text = ReadFile(Dir().File(path));
        EXPECT_TRUE(Has(text, "<VTKFile type=\"ImageData\"")) << path;
        EXPECT_TRUE(Has(text, "Name=\"Total Vertical Stress\"")) << path;
        EXPECT_TRUE(Has(text, "</VTKFile>")) << path;
    }

    const TaviskResult asc = Tavisk(Dir(), "export model.inp --format asc --step 2 --column convergence");
    ASSERT_EQ(asc.status, 0) << asc.err;
    const std::vector<std::string> grids = Lines(asc.out);
    ASSERT_EQ(grids.size(), 1u) << asc.out;
    EXPECT_TRUE(Has(grids[0], "model_seam1_step2_seam-convergence.asc")) << grids[0];
    const std::vector<std::string> lines = Lines(ReadFile(Dir().File(grids[0])));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_TRUE(Has(lines[0], "ncols") && Has(lines[0], "20")) << lines[0];
    EXPECT_TRUE(Has(lines[1], "nrows") && Has(lines[1], "10")) << lines[1];
    // Header lines, then one row per grid line from the north.
    std::size_t rows = 0;
    for (const std::string& line : lines)
        if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) ++rows;
    EXPECT_EQ(rows, 10u);
}

TEST_F(TaviskMaps, BadInputGivesAMessageAndNoFile)
{
    // A run cut short: the result file ends in the middle of step 1.
    TempDir cut;
    std::filesystem::copy_file(Dir().File("model.inp"), cut.File("model.inp"));
    const std::string full = ReadFile(Dir().File("model.f1"));
    cut.Write("model.f1", full.substr(0, full.size() / 3));
    // A model that has not been run.
    TempDir notRun;
    std::filesystem::copy_file(Dir().File("model.inp"), notRun.File("model.inp"));

    struct Case {
        const TempDir* dir;
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {&notRun, "plot model.inp -o out.png", "no results of the model model.inp were found"},
        {&cut, "plot model.inp -o out.png", "is truncated"},
        {&Dir(), "plot model.inp --step 3 -o out.png", "step 3 does not exist"},
        {&Dir(), "plot model.inp --step 0 -o out.png", "step 0 does not exist"},
        {&Dir(), "plot model.inp --seam 2 -o out.png", "seam 2 does not exist"},
        {&Dir(), "plot model.inp --column 'roof sag' -o out.png", "unknown column 'roof sag'"},
        {&Dir(), "plot model.inp --width 100 --height 100 -o out.png", "too small for a map"},
        {&notRun, "export model.inp --format vtk", "no results of the model model.inp were found"},
        {&cut, "export model.inp --format asc", "is truncated"},
        {&Dir(), "export model.inp --format png", "unknown export format 'png'"},
        {&Dir(), "export model.inp --format vtk --step 3", "step 3 does not exist"},
        {&Dir(), "export model.inp --format asc --seam 2", "seam 2 does not exist"},
        {&Dir(), "export model.inp --format asc --column 'roof sag'", "unknown column 'roof sag'"},
    };
    for (const Case& c : cases) {
        const std::set<std::string> before = FilesEndingIn(*c.dir, {".png", ".vti", ".asc"});
        // The files were spoiled by hand: vouch for them, so that the readers' own refusals are what is seen.
        VouchForResults(c.dir->File("model.inp"));
        const TaviskResult r = Tavisk(*c.dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
        const std::string command = c.args.substr(0, c.args.find(' '));
        EXPECT_TRUE(Has(r.err, "tavisk " + command + ": ")) << c.args << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, c.message)) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args << "\n" << r.out;
        EXPECT_EQ(FilesEndingIn(*c.dir, {".png", ".vti", ".asc"}), before) << c.args;
    }

    // Options the parser refuses: a width without a height, no format.
    for (const char* args : {"plot model.inp --width 800 -o out.png", "export model.inp"}) {
        const TaviskResult r = Tavisk(Dir(), args);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_FALSE(r.err.empty()) << args;
        EXPECT_FALSE(std::filesystem::exists(Dir().File("out.png"))) << args;
    }
}

} // namespace

#endif // TAVISK_HAVE_RENDER

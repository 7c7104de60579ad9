// Result maps: the right colour in the right cell (read back through the
// mapping object and from the saved PNG), the mined-out outline, the safety
// factor scale, the value under a point, and the plot command's files and
// failures.
#include "app/render/colour_scale.h"
#include "app/render/map_render.h"
#include "app/render/plot_command.h"
#include "results/result_fixture.h"

#include <QImage>

#include <gmock/gmock.h>
#include "support/vouch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace {

using ::testing::HasSubstr;

// 10 x 10 elements of width 10 at (1000, 2000); value (x - 1) + 10 (y - 1),
// so 0 in the south-west corner and 99 in the north-east one; the block
// x = 4..6, y = 3..5 mined out.
MapData GradientMap()
{
    MapData m;
    m.modelTitle = "Gradient test";
    m.lengthUnit = "m";
    m.seam = 1;
    m.step = 2;
    m.column = "Seam Convergence";
    m.unit = "m";
    m.nx = 10;
    m.ny = 10;
    m.originX = 1000;
    m.originY = 2000;
    m.width = 10;
    m.values.resize(100);
    m.mined.resize(100);
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 10; ++x) {
            m.values[m.Index(x, y)] = (x - 1) + 10.0 * (y - 1);
            m.mined[m.Index(x, y)] = (x >= 4 && x <= 6 && y >= 3 && y <= 5) ? 1 : 0;
        }
    return m;
}

QRgb Pixel(const QImage& image, QPoint p) { return image.pixel(p) & 0xFFFFFFu; }

bool IsBlack(QRgb c) { return qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0; }

// Whether a black pixel lies on the straight run of pixels between the
// centres of two neighbouring elements.
bool BlackBetween(const QImage& image, const MapGeometry& g, int x1, int y1, int x2, int y2)
{
    const QPoint a = g.CellCentrePixel(x1, y1), b = g.CellCentrePixel(x2, y2);
    const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    for (int i = 0; i <= steps; ++i) {
        const QPoint p(a.x() + (b.x() - a.x()) * i / steps, a.y() + (b.y() - a.y()) * i / steps);
        if (IsBlack(Pixel(image, p))) return true;
    }
    return false;
}

TEST(MapRender, EveryCellHasTheViridisColourOfItsValue)
{
    const MapData map = GradientMap();
    MapStyle style;
    style.size = QSize(700, 600);
    const RenderedMap r = RenderMap(map, style);
    ASSERT_EQ(r.image.size(), QSize(700, 600));
    ASSERT_EQ(r.mapping.Panels(), 1);
    const MapRange range = r.mapping.Range(0);
    EXPECT_EQ(range.low, 0.0);
    EXPECT_EQ(range.high, 99.0);

    const MapGeometry& g = r.mapping.Geometry(0);
    EXPECT_GE(g.CellPixels(), 20.0);
    EXPECT_EQ(g.CellPixels(), std::floor(g.CellPixels())); // whole pixels per cell
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 10; ++x) {
            const QRgb want = Viridis(((x - 1) + 10.0 * (y - 1)) / 99.0).rgb() & 0xFFFFFFu;
            // The centre and a pixel near each corner of the cell.
            const QRectF cell(g.ModelToImage(1000 + (x - 1) * 10, 2000 + y * 10),
                              g.ModelToImage(1000 + x * 10, 2000 + (y - 1) * 10));
            for (QPoint p : {g.CellCentrePixel(x, y), QPoint(int(cell.left()) + 3, int(cell.top()) + 3),
                             QPoint(int(cell.right()) - 4, int(cell.bottom()) - 4)})
                ASSERT_EQ(Pixel(r.image, p), want) << "x " << x << " y " << y << " pixel " << p.x() << "," << p.y();
        }
    // North is up: the south-west element is the darkest, at the bottom left.
    EXPECT_LT(g.CellCentre(1, 1).x(), g.CellCentre(10, 1).x());
    EXPECT_GT(g.CellCentre(1, 1).y(), g.CellCentre(1, 10).y());
}

TEST(MapRender, OutlineFollowsTheMinedBlockOnly)
{
    const MapData map = GradientMap();
    MapStyle style;
    style.size = QSize(700, 600);
    const RenderedMap r = RenderMap(map, style);
    const MapGeometry& g = r.mapping.Geometry(0);

    // Edges between mined and unmined elements on all four sides of the block.
    EXPECT_TRUE(BlackBetween(r.image, g, 3, 4, 4, 4)); // west
    EXPECT_TRUE(BlackBetween(r.image, g, 6, 4, 7, 4)); // east
    EXPECT_TRUE(BlackBetween(r.image, g, 5, 2, 5, 3)); // south
    EXPECT_TRUE(BlackBetween(r.image, g, 5, 5, 5, 6)); // north
    // No line inside the block or between unmined elements.
    EXPECT_FALSE(BlackBetween(r.image, g, 4, 4, 5, 4));
    EXPECT_FALSE(BlackBetween(r.image, g, 5, 3, 5, 4));
    EXPECT_FALSE(BlackBetween(r.image, g, 1, 4, 2, 4));
    EXPECT_FALSE(BlackBetween(r.image, g, 8, 8, 8, 9));

    // Without the step's codes nothing is outlined.
    MapData bare = GradientMap();
    bare.mined.clear();
    const RenderedMap b = RenderMap(bare, style);
    EXPECT_FALSE(BlackBetween(b.image, b.mapping.Geometry(0), 3, 4, 4, 4));
    EXPECT_FALSE(BlackBetween(b.image, b.mapping.Geometry(0), 5, 5, 5, 6));
}

TEST(MapRender, SafetyFactorsBelowOneAreRedAndMinedElementsAndZerosGrey)
{
    MapData map = GradientMap();
    map.column = "Pillar Stress SF";
    map.unit = "Stress Safety Factor";
    map.safetyFactor = true;
    // Along x: factors 0.2, 0.9, 1, 1.5, 2, 3, 5, inf, nan, 0.99; mined elements 0.
    const double inf = std::numeric_limits<double>::infinity();
    const double factors[10] = {0.2, 0.9, 1.0, 1.5, 2.0, 3.0, 5.0, inf, std::nan(""), 0.99};
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 10; ++x) map.values[map.Index(x, y)] = map.Mined(x, y) ? 0.0 : factors[x - 1];
    map.values[map.Index(1, 9)] = 0.0; // an unmined element without a factor (gob)
    MapStyle style;
    style.size = QSize(700, 600);
    const RenderedMap r = RenderMap(map, style);
    const MapGeometry& g = r.mapping.Geometry(0);
    auto colour = [&](int x, int y) { return QColor(Pixel(r.image, g.CellCentrePixel(x, y))); };

    for (int x : {1, 2, 10}) {
        const QColor c = colour(x, 8);
        EXPECT_GT(c.red(), c.blue() + 60) << "factor " << factors[x - 1];
        EXPECT_GT(c.red(), c.green() + 40) << "factor " << factors[x - 1];
    }
    const QColor neutral = colour(3, 8);
    EXPECT_GT(neutral.red(), 230);
    EXPECT_GT(neutral.green(), 230);
    EXPECT_GT(neutral.blue(), 230);
    for (int x : {4, 5, 6}) {
        const QColor c = colour(x, 8);
        EXPECT_GT(c.blue(), c.red() + 30) << "factor " << factors[x - 1];
    }
    // Deeper blue as the factor rises, and one colour from the maximum up.
    EXPECT_GT(colour(4, 8).red(), colour(5, 8).red());
    EXPECT_GT(colour(5, 8).red(), colour(6, 8).red());
    EXPECT_EQ(colour(6, 8), colour(7, 8));
    EXPECT_EQ(colour(6, 8), colour(8, 8));
    EXPECT_EQ(colour(9, 8), NoFactorColour());
    EXPECT_EQ(colour(1, 9), NoFactorColour());
    EXPECT_EQ(colour(5, 4), MinedColour());
    EXPECT_EQ(colour(4, 3), MinedColour());
    // The element below 1 next to the neutral one is told apart from it.
    EXPECT_NE(colour(10, 8), neutral);
}

TEST(MapRender, HitTestNamesTheElementValueAndPointUnderIt)
{
    std::vector<MapData> maps = {GradientMap(), GradientMap(), GradientMap()};
    maps[1].column = "Total Vertical Stress";
    maps[1].unit = "MPa";
    for (double& v : maps[1].values) v = -v * 1.5;
    maps[2].column = "Overburden Stress";
    maps[2].mined.clear();
    const RenderedMap r = RenderMaps(maps);
    ASSERT_EQ(r.mapping.Panels(), 3);
    EXPECT_EQ(r.image.width(), 3 * 640);

    for (int panel = 0; panel < 3; ++panel) {
        const MapGeometry& g = r.mapping.Geometry(panel);
        const MapRange range = r.mapping.Range(panel);
        for (int y = 1; y <= 10; ++y)
            for (int x = 1; x <= 10; ++x) {
                const QPoint p = g.CellCentrePixel(x, y);
                const auto hit = r.mapping.HitTest(QPointF(p) + QPointF(0.5, 0.5));
                ASSERT_TRUE(hit) << panel << " " << x << " " << y;
                EXPECT_EQ(hit->panel, panel);
                EXPECT_EQ(hit->x, x);
                EXPECT_EQ(hit->y, y);
                EXPECT_EQ(hit->value, maps[static_cast<std::size_t>(panel)].Value(x, y));
                EXPECT_EQ(hit->column, maps[static_cast<std::size_t>(panel)].column);
                EXPECT_EQ(hit->minedKnown, panel != 2);
                EXPECT_EQ(hit->mined, panel != 2 && x >= 4 && x <= 6 && y >= 3 && y <= 5);
                // The point lies in the element's square in model coordinates.
                EXPECT_GT(hit->modelX, 1000 + (x - 1) * 10.0);
                EXPECT_LT(hit->modelX, 1000 + x * 10.0);
                EXPECT_GT(hit->modelY, 2000 + (y - 1) * 10.0);
                EXPECT_LT(hit->modelY, 2000 + y * 10.0);
                EXPECT_EQ(Pixel(r.image, p),
                          CellColour(maps[static_cast<std::size_t>(panel)], range, x, y).rgb() & 0xFFFFFFu);
            }
        // Just outside the grid there is no element.
        const QRectF grid = g.GridRect();
        EXPECT_FALSE(r.mapping.HitTest(QPointF(grid.left() - 0.5, grid.center().y())));
        EXPECT_FALSE(r.mapping.HitTest(QPointF(grid.center().x(), grid.bottom() + 0.5)));
        // The corners of the grid are the corner elements.
        EXPECT_EQ(r.mapping.HitTest(grid.topLeft() + QPointF(0.5, 0.5))->y, 10);
        EXPECT_EQ(r.mapping.HitTest(grid.bottomRight() - QPointF(0.5, 0.5))->x, 10);
    }
    EXPECT_FALSE(r.mapping.HitTest(QPointF(5, 5))); // the title
}

// A grid of more elements than pixels still draws, and maps points to elements.
TEST(MapRender, GridLargerThanThePicture)
{
    MapData map = GradientMap();
    map.nx = 900;
    map.ny = 300;
    map.values.assign(900 * 300, 0.0);
    map.mined.assign(900 * 300, 0);
    for (int y = 1; y <= 300; ++y)
        for (int x = 1; x <= 900; ++x) map.values[map.Index(x, y)] = x;
    MapStyle style;
    style.size = QSize(600, 400);
    const RenderedMap r = RenderMap(map, style);
    const MapGeometry& g = r.mapping.Geometry(0);
    EXPECT_LT(g.CellPixels(), 1.0);
    const QRectF grid = g.GridRect();
    EXPECT_LE(grid.right(), 600);
    auto west = r.mapping.HitTest(grid.topLeft() + QPointF(0.1, 0.1));
    auto east = r.mapping.HitTest(grid.bottomRight() - QPointF(0.1, 0.1));
    ASSERT_TRUE(west && east);
    EXPECT_EQ(west->x, 1);
    EXPECT_EQ(east->x, 900);
    // Each pixel has the colour of the element the mapping names for it.
    for (int px = int(grid.left()); px < int(grid.right()); px += 37) {
        const QPoint p(px, int(grid.center().y()));
        const auto hit = r.mapping.HitTest(QPointF(p) + QPointF(0.5, 0.5));
        ASSERT_TRUE(hit);
        EXPECT_EQ(QColor(Pixel(r.image, p)), Viridis((hit->value - 1.0) / 899.0)) << px;
    }
}

TEST(ColourScale, ViridisEndsAndRisingLightness)
{
    EXPECT_EQ(Viridis(0.0), QColor(0x44, 0x01, 0x54));
    EXPECT_EQ(Viridis(1.0), QColor(0xFD, 0xE7, 0x25));
    EXPECT_EQ(Viridis(1.0 / 3.0), QColor(0x31, 0x68, 0x8E));
    EXPECT_EQ(Viridis(-3.0), Viridis(0.0));
    EXPECT_EQ(Viridis(7.0), Viridis(1.0));
    auto luminance = [](const QColor& c) {
        auto lin = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
    };
    double previous = -1;
    for (int i = 0; i <= 90; ++i) {
        const double l = luminance(Viridis(i / 90.0));
        EXPECT_GT(l, previous) << "t = " << i / 90.0;
        previous = l;
    }
}

TEST(ColourScale, TicksAreRoundNumbersInsideTheRange)
{
    EXPECT_EQ(NiceTicks(0, 99, 6), (std::vector<double>{0, 20, 40, 60, 80}));
    const auto t = NiceTicks(-0.3, 0.7, 5);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[1], 0.0);
    EXPECT_EQ(TickText(t[0]), "-0.2");
    EXPECT_EQ(TickText(t[4]), "0.6");
    EXPECT_EQ(NiceTicks(1000, 1100, 6), (std::vector<double>{1000, 1020, 1040, 1060, 1080, 1100}));
    EXPECT_EQ(TickText(0.1 + 0.2), "0.3");
    EXPECT_EQ(TickText(2.5e7), "2.5e+07");
    EXPECT_EQ(NiceTicks(5, 5, 4), (std::vector<double>{5}));
}

// ---- The plot command ---------------------------------------------------------------

struct PlotRun {
    TempDir dir;
    ResultContent shape;
    std::string input;
    PlotRun()
    {
        shape.nx = 10;
        shape.ny = 10;
        shape.steps = 2;
        input = WriteRun(dir, "p", 2, shape, [](int, int x, int y) { return x >= 4 && x <= 6 && y >= 3 && y <= 5; });
    }
};

TEST(PlotCommand, SavedPictureHasTheMapColoursAndTheDefaultName)
{
    PlotRun run;
    PlotOptions options;
    options.modelPath = run.input;
    options.column = "total vertical stress";
    options.step = 1;
    std::ostringstream out, err;
    VouchForResults(options.modelPath);
    ASSERT_EQ(RunPlotCommand(options, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string path = run.dir.File("p_seam1_step1_total-vertical-stress.png");
    EXPECT_EQ(out.str(), path + "\n");

    // The PNG read back has, at every element, the colour of its value.
    const QImage png(QString::fromStdString(path));
    ASSERT_FALSE(png.isNull());
    const ResultsMap drawn = RenderResultsMap(ModelResults::Open(run.input), 1, 1, "stress");
    const MapMapping& mapping = drawn.rendered.mapping;
    ASSERT_EQ(png.size(), drawn.rendered.image.size());
    const MapData& data = mapping.Data(0);
    EXPECT_EQ(data.column, "Total Vertical Stress");
    EXPECT_EQ(data.modelTitle, "Test model p");
    EXPECT_TRUE(data.MinedKnown());
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 10; ++x) {
            const double v = AsWritten(run.shape.value(1, 1, x, y));
            ASSERT_EQ(data.Value(x, y), v);
            const QColor want = Viridis((v - mapping.Range(0).low) / (mapping.Range(0).high - mapping.Range(0).low));
            ASSERT_EQ(QColor(Pixel(png, mapping.Geometry(0).CellCentrePixel(x, y))), want) << x << " " << y;
        }
    EXPECT_TRUE(BlackBetween(png, mapping.Geometry(0), 3, 4, 4, 4));

    // Without a column and a step: the three base columns of the last step.
    PlotOptions base;
    base.modelPath = run.input;
    base.seam = 2;
    std::ostringstream out2, err2;
    VouchForResults(base.modelPath);
    ASSERT_EQ(RunPlotCommand(base, out2, err2), 0) << err2.str();
    EXPECT_EQ(out2.str(), run.dir.File("p_seam2_step2.png") + "\n");
    const QImage three(QString::fromStdString(run.dir.File("p_seam2_step2.png")));
    EXPECT_EQ(three.width(), 3 * 640);

    // An explicit name and size.
    PlotOptions named = options;
    named.outputPath = run.dir.File("chosen.png");
    named.width = 500;
    named.height = 400;
    std::ostringstream out3, err3;
    VouchForResults(named.modelPath);
    ASSERT_EQ(RunPlotCommand(named, out3, err3), 0) << err3.str();
    EXPECT_EQ(QImage(QString::fromStdString(named.outputPath)).size(), QSize(500, 400));
}

TEST(PlotCommand, BadInputFailsWithAMessageAndNoPicture)
{
    PlotRun run;
    // Seam 2's result file loses its last lines.
    const std::string full = ResultText(run.shape);
    run.dir.Write("p.f2", full.substr(0, full.size() - 300));

    struct Case {
        const char* what;
        PlotOptions options;
        std::vector<std::string> expected;
    };
    auto with = [&](auto change) {
        PlotOptions o;
        o.modelPath = run.input;
        change(o);
        return o;
    };
    const std::vector<Case> cases = {
        {"no results", with([&](PlotOptions& o) { o.modelPath = run.dir.File("q.inp"); }), {"run the model first"}},
        {"seam", with([](PlotOptions& o) { o.seam = 3; }), {"seam 3 does not exist", "seams 1 to 2"}},
        {"step", with([](PlotOptions& o) { o.step = 9; }), {"step 9 does not exist", "steps 1 to 2"}},
        {"step 0", with([](PlotOptions& o) { o.step = 0; }), {"step 0 does not exist"}},
        {"column", with([](PlotOptions& o) { o.column = "energy"; }),
         {"unknown column 'energy'", "'Seam Convergence', 'Total Vertical Stress', 'Overburden Stress'"}},
        {"truncated", with([](PlotOptions& o) { o.seam = 2; }), {"p.f2 is truncated", "step 2 is incomplete"}},
        {"size", with([](PlotOptions& o) {
             o.width = 50;
             o.height = 40;
         }),
         {"50 x 40 pixels is too small"}},
        {"unwritable", with([&](PlotOptions& o) { o.outputPath = run.dir.File("no/such/folder/x.png"); }),
         {"cannot write the picture"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out, err;
        VouchForResults(c.options.modelPath);
        EXPECT_EQ(RunPlotCommand(c.options, out, err), 1);
        for (const std::string& part : c.expected) EXPECT_THAT(err.str(), HasSubstr(part));
        EXPECT_EQ(out.str(), "");
        for (const auto& entry : std::filesystem::directory_iterator(run.dir.path()))
            EXPECT_NE(entry.path().extension(), ".png") << entry.path();
    }

    // A missing step code file costs only the outline, and says so.
    std::filesystem::remove(run.dir.File("p_Step2.chr"));
    std::ostringstream out, err;
    PlotOptions noCodes = with([](PlotOptions& o) { o.column = "convergence"; });
    VouchForResults(noCodes.modelPath);
    EXPECT_EQ(RunPlotCommand(noCodes, out, err), 0);
    EXPECT_THAT(err.str(), HasSubstr("note: no mined-out outline: cannot open the step code file"));
}

} // namespace

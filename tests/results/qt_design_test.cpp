// The difference map's colours (white where nothing changed, red for a gain,
// blue for a loss, on a scale centred on 0), pillar labels on a map and the
// profile plot.
#include "app/render/colour_scale.h"
#include "app/render/map_render.h"
#include "app/render/plot_command.h"
#include "app/render/profile_plot.h"
#include "results/result_fixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QRgb Pixel(const QImage& image, QPoint p) { return image.pixel(p) & 0xFFFFFFu; }

TEST(DifferenceMapColours, CentredOnZero)
{
    EXPECT_EQ(DivergingColour(0.5), QColor(255, 255, 255));
    EXPECT_EQ(DivergingColour(1.0), QColor(0xB2, 0x18, 0x2B));
    EXPECT_EQ(DivergingColour(0.0), QColor(0x21, 0x66, 0xAC));

    TempDir dir;
    ResultContent r;
    r.steps = 2;
    // Stress at step 2 minus step 1: 3 (x - 4) MPa, so a loss west of x = 4, a
    // gain east of it, nothing at x = 4.
    r.value = [](int step, int c, int x, int y) { return c == 1 ? 10.0 + (step == 2 ? 3.0 * (x - 4) : 0.0) : y; };
    const ModelResults results = ModelResults::Open(WriteRun(dir, "m", 1, r));
    const ResultsMap map = RenderResultsMap(results, 1, 2, "stress", {}, 1);
    const MapMapping& m = map.rendered.mapping;
    ASSERT_EQ(m.Panels(), 1);
    EXPECT_DOUBLE_EQ(m.Range(0).low, -18.0); // the largest change, 3 x 6 at x = 10
    EXPECT_DOUBLE_EQ(m.Range(0).high, 18.0);
    const QImage& image = map.rendered.image;
    const MapGeometry& g = m.Geometry(0);
    EXPECT_EQ(Pixel(image, g.CellCentrePixel(4, 5)), 0xFFFFFFu);
    EXPECT_EQ(Pixel(image, g.CellCentrePixel(10, 5)), QColor(0xB2, 0x18, 0x2B).rgb() & 0xFFFFFFu);
    const QRgb west = Pixel(image, g.CellCentrePixel(1, 5));
    EXPECT_GT(qBlue(west), qRed(west));
    auto hit = m.HitTest(g.CellCentre(1, 5));
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->value, -9.0);
}

TEST(MapLabels, DrawnAtTheirPoints)
{
    MapData map;
    map.modelTitle = "Labels";
    map.nx = map.ny = 20;
    map.width = 10;
    map.column = "Total Vertical Stress";
    map.values.assign(400, 0.0);
    MapStyle plain, labelled;
    labelled.labels.push_back({55.0, 155.0, "#7\n1.23"});
    const RenderedMap a = RenderMap(map, plain), b = RenderMap(map, labelled);
    const QPoint at = b.mapping.Geometry(0).ModelToImage(55.0, 155.0).toPoint();
    // The label's halo and text change the picture around its point only.
    int changedNear = 0, changedFar = 0;
    for (int y = 0; y < a.image.height(); ++y)
        for (int x = 0; x < a.image.width(); ++x)
            if (a.image.pixel(x, y) != b.image.pixel(x, y))
                ++((std::abs(x - at.x()) < 40 && std::abs(y - at.y()) < 30) ? changedNear : changedFar);
    EXPECT_GT(changedNear, 50);
    EXPECT_EQ(changedFar, 0);
}

TEST(ProfilePlot, OneCurveColourPerStep)
{
    Profile p;
    p.modelTitle = "Profile";
    p.column = "Total Vertical Stress";
    p.unit = "MPa";
    p.lengthUnit = "m";
    p.seam = 1;
    p.steps = {1, 2};
    for (int i = 0; i <= 20; ++i)
        p.samples.push_back({i * 5.0, i * 5.0, 0, i + 1, 1, {10.0, 10.0 + i}});
    const QImage image = RenderProfile(p);
    ASSERT_FALSE(image.isNull());
    int colour[2] = {0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int k = 0; k < 2; ++k) colour[k] += image.pixel(x, y) == CurveColour(k).rgb() ? 1 : 0;
    EXPECT_GT(colour[0], 200);
    EXPECT_GT(colour[1], 200);
}

} // namespace

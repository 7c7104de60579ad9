// The model's edges: the automatic margin of a fitted grid, and the summary's
// distances from the workings to the edges that are not symmetry edges, with
// the warning where an edge's effect at the workings exceeds 2 %.  (The decay
// itself is checked against a real run in tests/calibrate.)
#include "build/model_edges.h"
#include "core/number_format.h"
#include "build/seam_heights.h"
#include "build_fixture.h"

#include <cmath>

namespace {

using namespace buildtest;
using tavisk::build::BuiltModel;

// The decay from one element to the next for the fixture's rock and coal,
// from the characteristic equation r^2 - (2 + 1/q) r + 1 = 0 solved the
// textbook way: 10 m laminations, E = 20 GPa, nu = 0.25, coal of 30 MPa at
// 0.01 (3 GPa), 2 m seam, 1 m elements.
double FixtureDecay()
{
    const double lambda = 10 / std::sqrt(12 * (1 - 0.25 * 0.25));
    const double q = lambda * 20000 * 2 / (2 * 3000) / (1.0 * 1.0);
    const double b = 2 + 1 / q;
    return (b - std::sqrt(b * b - 4)) / 2;
}

TEST(ModelEdges, AutoMarginIsTheAbutmentExtentPlusTheEdgesTwoPercentDistance)
{
    TempDir dir;
    const BuiltModel b = Build(dir, Description("[[step]]\n[[step.change]]\nrectangle = { x = [0, 20], y = [0, 10] }\n",
                                                "fit = { margin = \"auto\" }"));
    const double r = FixtureDecay();
    // 5 sqrt(H) ft at 200 m, in metres, plus the distance from the edge to
    // the element centre where r^(x + 1/2) = 0.02.
    const double extent = 5 * std::sqrt(200 / 0.3048) * 0.3048;
    const double twoPercent = std::log(0.02) / std::log(r) - 0.5;
    EXPECT_NEAR(twoPercent, 17.0, 0.1); // by hand: r = 0.7995, ln 0.02 / ln r - 1/2
    // Rounded up to whole elements of 1 m: 39.04 + 16.98 = 56.02 -> 57.
    const double margin = std::ceil(extent + twoPercent);
    EXPECT_EQ(margin, 57);
    EXPECT_NEAR(b.x0, -margin, 1e-6);
    EXPECT_NEAR(b.y0, -margin, 1e-6);
    EXPECT_GE(b.numX * 1.0, 20 + 2 * margin);
    EXPECT_NE(b.summary.find("margin \"auto\": 57 m, whole elements of at least the abutment extent 5 sqrt(H) ft " +
                             tavisk::Fmt(extent) + " m + " + tavisk::Fmt(twoPercent) + " m"),
              std::string::npos)
        << b.summary;
    // The solid coal west and south of the workings is the whole margin.
    const auto edges = tavisk::build::EdgeDistances(b);
    for (const auto& e : edges) EXPECT_GE(e.distance, margin - 1e-9) << e.edge;
    // Nothing to warn about: the workings are a margin away from every edge.
    for (const std::string& w : b.warnings) EXPECT_EQ(w.find("lowers the coal stress"), std::string::npos) << w;

    // A margin in words other than "auto" is refused naming the key.
    try {
        Build(dir, Description("[[step]]\n[[step.change]]\nrectangle = { x = [0, 20], y = [0, 10] }\n",
                               "fit = { margin = \"automatic\" }"));
        ADD_FAILURE() << "a margin of \"automatic\" was taken";
    } catch (const FatalError& e) {
        EXPECT_NE(e.Message().find("margin"), std::string::npos) << e.Message();
    }
}

TEST(ModelEdges, SummaryStatesEachOpenEdgesDistanceAndWarnsWhereItsEffectExceedsTwoPercent)
{
    const double r = FixtureDecay();
    // 1 m elements on a 40 x 40 grid: the opening's rectangle sets the solid
    // coal to each edge; the south edge is a symmetry edge and never listed.
    struct Case {
        const char* what;
        const char* rectangle;
        double west, east; // solid coal to the west and east edges (m)
        bool warnWest, warnEast;
    } cases[] = {
        {"near the west edge", "x = [3, 30], y = [0, 20]", 3, 10, true, true},
        {"far from both", "x = [19, 21], y = [0, 20]", 19, 19, false, false},
        {"at the west edge", "x = [0, 21], y = [0, 20]", 0, 19, true, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string text = Description("[[step]]\n[[step.change]]\nrectangle = { " + std::string(c.rectangle) + " }\n",
                                             "size = [40, 40]\nsymmetry = [\"south\"]");
        const BuiltModel b = Build(dir, text);
        const std::vector<tavisk::build::EdgeDistance> edges = tavisk::build::EdgeDistances(b);
        ASSERT_EQ(edges.size(), 3u) << c.what; // north, east, west
        for (const auto& e : edges) {
            EXPECT_NE(e.edge, 2) << c.what;
            if (e.edge == 3) {
                EXPECT_DOUBLE_EQ(e.distance, c.west) << c.what;
                // The rib element is the n-th from the edge: r^n (the run's layer
                // factor is rounded to single precision).
                EXPECT_NEAR(e.effect, c.west == 0 ? 1.0 : std::pow(r, c.west), 1e-6 * e.effect) << c.what;
            }
            if (e.edge == 1) {
                EXPECT_DOUBLE_EQ(e.distance, c.east) << c.what;
            }
            if (e.edge == 0) {
                EXPECT_DOUBLE_EQ(e.distance, 20) << c.what;
            }
        }
        EXPECT_NE(b.summary.find("nearest opening " + tavisk::Fmt(20) + " m from the north edge"), std::string::npos)
            << c.what << "\n" << b.summary;
        auto warned = [&](const char* edge) {
            for (const std::string& w : b.warnings)
                if (w.find(std::string("the ") + edge + " edge of the grid lies") != std::string::npos ||
                    w.find(std::string("the ") + edge + " edge of the grid touches the workings") != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_EQ(warned("west"), c.warnWest) << c.what;
        EXPECT_EQ(warned("east"), c.warnEast) << c.what;
        EXPECT_FALSE(warned("north")) << c.what; // 20 m: r^20 is below 2 %
    }
}

} // namespace

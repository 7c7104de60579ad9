// Plans that never shift silently: the drawing units a DXF file declares,
// polylines whose ends meet within a rounding, bulges kept as arcs, the
// attribute filter of a layer, and a plan that misses the grid.  The DXF and
// GeoJSON fixtures are written as text, so each holds exactly what the case
// needs (a header variable, a bulge, an attribute).  Maps row y = 10 first.
#include "build_fixture.h"

#include "build/plan_layers.h"

#include <cmath>
#include <sstream>
#include <vector>

using namespace buildtest;

namespace {

struct Vertex {
    double x, y;
    double bulge = 0;
};

struct Polyline {
    std::string layer;
    std::vector<Vertex> vertices;
    bool closed = false;
};

// An ASCII DXF file of LWPOLYLINEs; `insunits` < 0 leaves $INSUNITS out.
std::string Dxf(const std::vector<Polyline>& lines, int insunits = -1)
{
    std::ostringstream d;
    d << "0\nSECTION\n2\nHEADER\n";
    if (insunits >= 0) d << "9\n$INSUNITS\n70\n" << insunits << "\n";
    d << "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (const Polyline& p : lines) {
        d << "0\nLWPOLYLINE\n8\n" << p.layer << "\n90\n" << p.vertices.size() << "\n70\n" << (p.closed ? 1 : 0) << "\n";
        for (const Vertex& v : p.vertices) {
            d << "10\n" << v.x << "\n20\n" << v.y << "\n";
            if (v.bulge != 0) d << "42\n" << v.bulge << "\n";
        }
    }
    d << "0\nENDSEC\n0\nEOF\n";
    return d.str();
}

// The room x 1..4, y 1..4 of the tiny model, closed by its flag.
const Polyline kRoom{"rooms", {{1, 1}, {4, 1}, {4, 4}, {1, 4}}, true};
const std::string kRoomMap = "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                             "AAAAAAAAAA\n" "A111AAAAAA\n" "A111AAAAAA\n" "A111AAAAAA\n" "AAAAAAAAAA\n";

const std::string kRoomLayer = R"(layer = { file = "plan.dxf", layer = "rooms" })";

} // namespace

// $INSUNITS against the description's metres: absent, unitless or metres are
// taken as they are; another unit is refused (with the scale it needs) unless
// transform.scale is given.
TEST(PlanChecks, DxfDrawingUnitsMustAgreeWithTheDescription)
{
    struct Case {
        const char* name;
        int insunits;
        std::string layer;
        std::string error; // "" when the plan is accepted
    } cases[] = {
        {"absent", -1, kRoomLayer, ""},
        {"unitless", 0, kRoomLayer, ""},
        {"metres", 6, kRoomLayer, ""},
        {"inches", 1, kRoomLayer, "is drawn in inches ($INSUNITS = 1), the description in m: give transform = { scale = 0.0254 }"},
        {"millimetres", 4, kRoomLayer, "is drawn in millimetres ($INSUNITS = 4), the description in m: give transform = { scale = 0.001 }"},
        {"feet with a scale", 2, R"(layer = { file = "plan.dxf", layer = "rooms", transform = { scale = 1 } })", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("plan.dxf", Dxf({kRoom}, c.insunits));
        const std::string text = OneChange(c.layer);
        if (c.error.empty()) {
            EXPECT_EQ(Map(Build(dir, text)), kRoomMap);
        } else {
            const std::string message = BuildError(dir, text);
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            EXPECT_NE(message.find("key step[1].change[1].layer"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(tavisk::build::DxfDrawingUnits("plan.geojson"), -1);
}

// Ends that meet within element/1000 (1 mm here) make an area, and the gap
// is reported; ends further apart leave an open line whose message says how
// far apart they are instead of only asking for a width.
TEST(PlanChecks, PolylinesWhoseEndsMeetWithinARoundingAreAreas)
{
    TempDir dir;
    Polyline nearlyClosed{"rooms", {{1, 1}, {4, 1}, {4, 4}, {1, 4}, {1.0003, 1.0004}}, false};
    dir.Write("plan.dxf", Dxf({nearlyClosed}));
    const auto b = Build(dir, OneChange(kRoomLayer));
    EXPECT_EQ(Map(b), kRoomMap);
    bool reported = false;
    for (const std::string& w : b.warnings)
        reported = reported || w.find("is a polyline whose ends lie 0.0005 m apart, within element/1000: it "
                                      "was closed into an area") != std::string::npos;
    EXPECT_TRUE(reported) << (b.warnings.empty() ? "no warning" : b.warnings[0]);

    Polyline open = nearlyClosed;
    open.vertices.back() = {1.02, 1};
    dir.Write("plan.dxf", Dxf({open}));
    const std::string message = BuildError(dir, OneChange(kRoomLayer));
    EXPECT_NE(message.find("is an open line (its ends lie 0.02 m apart: if it outlines an area, close it in the plan"),
              std::string::npos)
        << message;
}

// A bulge is an arc: a semicircle of radius 2 on the room's north side mines
// the element centres it holds.  And the arc's chords are limited by arcGap.
TEST(PlanChecks, BulgesAreKeptAsArcs)
{
    TempDir dir;
    // x 2..6, y 2..4, the north side from (6, 4) to (2, 4) bulging north to y 6
    // (bulge 1: a half circle, counter-clockwise).
    Polyline rounded{"rooms", {{2, 2}, {6, 2}, {6, 4, 1}, {2, 4}}, true};
    dir.Write("plan.dxf", Dxf({rounded}));
    const auto b = Build(dir, OneChange(kRoomLayer));
    EXPECT_EQ(Map(b), "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAA11AAAAA\n"
                      "AA1111AAAA\n" "AA1111AAAA\n" "AA1111AAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n");

    // The points of the arc lie on it, and no chord is longer than arcGap.
    tavisk::build::PlanReadOptions options;
    options.arcGap = 0.05;
    const auto plan = tavisk::build::ReadPlanLayer(dir.File("plan.dxf"), "rooms", tavisk::build::Transform{}, options,
                                                   "here");
    ASSERT_EQ(plan.areas.size(), 1u);
    const tavisk::build::Ring& ring = plan.areas[0].rings[0];
    int onArc = 0;
    double longest = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        if (p.y > 4 + 1e-9) {
            ++onArc;
            EXPECT_NEAR(std::hypot(p.x - 4, p.y - 4), 2, 1e-6);
            longest = std::max(longest, std::hypot(q.x - p.x, q.y - p.y));
        }
    }
    EXPECT_GT(onArc, 100); // pi * 2 / 0.05 = 126 chords
    EXPECT_LE(longest, 0.05 + 1e-9);
}

// where = "..." picks the features of one kind from a GIS layer; a clause
// GDAL/OGR refuses, or one that matches nothing, is an error that quotes it.
TEST(PlanChecks, AnAttributeFilterPicksFeatures)
{
    TempDir dir;
    dir.Write("plan.geojson", R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"kind": "panel"}, "geometry": {"type": "Polygon", "coordinates": [[[1, 1], [4, 1], [4, 4], [1, 4], [1, 1]]]}},
{"type": "Feature", "properties": {"kind": "shaft"}, "geometry": {"type": "Polygon", "coordinates": [[[6, 6], [9, 6], [9, 9], [6, 9], [6, 6]]]}}
]})");
    EXPECT_EQ(Map(Build(dir, OneChange(R"(layer = { file = "plan.geojson", where = "kind = 'panel'" })"))), kRoomMap);

    const struct {
        const char* clause;
        const char* error;
    } errors[] = {
        {"kind = = 'panel'", "GDAL/OGR refuses the attribute filter where = \"kind = = 'panel'\""},
        {"colour = 'red'", "GDAL/OGR refuses the attribute filter where = \"colour = 'red'\""},
        {"kind = 'room'", "matches where = \"kind = 'room'\""},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.clause);
        const std::string message =
            BuildError(dir, OneChange(std::string(R"(layer = { file = "plan.geojson", where = ")") + e.clause + "\" }"));
        EXPECT_NE(message.find(e.error), std::string::npos) << message;
        EXPECT_NE(message.find("key step[1].change[1].layer"), std::string::npos) << message;
        EXPECT_NE(message.find(" - MB2"), std::string::npos) << message;
    }
}

// A plan in state-plane coordinates on a grid at the origin: both extents,
// in full digits, and the way to move it.
TEST(PlanChecks, APlanOutsideTheGridNamesBothExtents)
{
    TempDir dir;
    dir.Write("plan.geojson", R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": [[[500001, 1851237.5], [500004, 1851237.5], [500004, 1851240], [500001, 1851240], [500001, 1851237.5]]]}}
]})");
    const std::string message = BuildError(dir, OneChange(R"(layer = { file = "plan.geojson" })"));
    EXPECT_NE(message.find("the geometry lies entirely outside the grid: it spans x 500 001 to 500 004, y 1 851 237.5 "
                           "to 1 851 240 m, the grid x 0 to 10, y 0 to 10 m"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("transform.offset"), std::string::npos) << message;
    EXPECT_EQ(message.find("e+"), std::string::npos) << message;
}

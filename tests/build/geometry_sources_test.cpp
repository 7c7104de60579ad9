// Each inline geometry source and generator on a 10 x 10 grid of 1 m
// elements, against the code map written out by hand (row y = 10 first;
// A coal, B rib, C gob, 1 mined).
#include "build_fixture.h"

using namespace buildtest;

namespace {

struct SourceCase {
    const char* name;
    const char* change;
    const char* map;
};

const SourceCase kSources[] = {
    {"rectangle", "rectangle = { x = [2, 5], y = [0, 2] }",
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AA111AAAAA\n" "AA111AAAAA\n"},
    // A right triangle: centres on the hypotenuse x + y = 4 lie on the
    // polygon's east side, which is open, so they stay outside.
    {"polygon", R"(polygon = [[0, 0], [4, 0], [0, 4]]
to = "gob")",
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "CAAAAAAAAA\n" "CCAAAAAAAA\n" "CCCAAAAAAA\n"},
    // Entries 2 m wide on 5 m centres both ways, the pattern's lines through
    // (1, 1): entries cover [0, 2) and [5, 7) in x and y.
    {"entries", R"(entries = { area = { x = [0, 10], y = [0, 10] }, entry_width = 2, pillar_length = 5, pillar_width = 5, origin = [1, 1] })",
     "11AAA11AAA\n" "11AAA11AAA\n" "11AAA11AAA\n" "1111111111\n" "1111111111\n"
     "11AAA11AAA\n" "11AAA11AAA\n" "11AAA11AAA\n" "1111111111\n" "1111111111\n"},
    // Crosscuts only (no entries across the area): crosscut width 1 on 4 m
    // centres through x = 0.5, entries wider than the area's height apart.
    {"entries-crosscut-width", R"(entries = { area = { x = [0, 10], y = [3, 5] }, entry_width = 0.5, crosscut_width = 1, pillar_length = 4, pillar_width = 100, origin = [0.5, 50] })",
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
     "1AAA1AAA1A\n" "1AAA1AAA1A\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"},
    // Entries at 90 degrees run north: their centre lines are x = const.
    {"entries-rotated", R"(entries = { area = { x = [0, 10], y = [0, 10] }, entry_width = 1, pillar_length = 100, pillar_width = 4, angle = 90, origin = [2.5, 50], crosscut_width = 0.5 })",
     "AA1AAA1AAA\n" "AA1AAA1AAA\n" "AA1AAA1AAA\n" "AA1AAA1AAA\n" "AA1AAA1AAA\n"
     "AA1AAA1AAA\n" "AA1AAA1AAA\n" "AA1AAA1AAA\n" "AA1AAA1AAA\n" "AA1AAA1AAA\n"},
    // Longwall advancing east from x = 1 to a face at 7, gob 2 m behind it.
    {"longwall-east", R"(longwall = { start = 1, face = 7, across = [2, 5], gob = "gob", gob_behind = 2 })",
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
     "ACCCC11AAA\n" "ACCCC11AAA\n" "ACCCC11AAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"},
    {"longwall-south", R"(longwall = { start = 10, face = 6, across = [0, 2], direction = "south", gob = "gob", gob_behind = 1 })",
     "CCAAAAAAAA\n" "CCAAAAAAAA\n" "CCAAAAAAAA\n" "11AAAAAAAA\n" "AAAAAAAAAA\n"
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"},
};

class GeometrySource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(GeometrySource, RasterisesByElementCentre)
{
    TempDir dir;
    const auto b = Build(dir, OneChange(GetParam().change));
    EXPECT_EQ(Map(b), GetParam().map);
}

INSTANTIATE_TEST_SUITE_P(Sources, GeometrySource, ::testing::ValuesIn(kSources), CaseName());

// Steps are cumulative, a later change reassigns what an earlier one made,
// and a longwall's face moves on from step to step with the gob behind it.
TEST(Steps, AreCumulativeAndLongwallGobFollowsTheFace)
{
    TempDir dir;
    const auto b = Build(dir, Description(R"(
[[step]]
name = "gate"
[[step.change]]
rectangle = { x = [0, 10], y = [5, 6] }
[[step.change]]
longwall = { start = 0, face = 2, across = [0, 5], gob = "gob", gob_behind = 2 }
[[step]]
name = "advance"
[[step.change]]
longwall = { start = 0, face = 5, across = [0, 5], gob = "gob", gob_behind = 2 }
[[step.change]]
rectangle = { x = [9, 10], y = [5, 6] }
to = "coal"
)"));
    EXPECT_EQ(Map(b, 1), "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "1111111111\n"
                         "11AAAAAAAA\n" "11AAAAAAAA\n" "11AAAAAAAA\n" "11AAAAAAAA\n" "11AAAAAAAA\n");
    EXPECT_EQ(Map(b, 2), "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "111111111A\n"
                         "CCC11AAAAA\n" "CCC11AAAAA\n" "CCC11AAAAA\n" "CCC11AAAAA\n" "CCC11AAAAA\n");
}

// Two seams: a change names the seams it applies to; a seam's origin shifts
// its elements under the same plan.
TEST(Steps, ApplyToTheNamedSeamsAtTheirOrigins)
{
    TempDir dir;
    const std::string text = Description(R"(
[[seam]]
name = "lower"
depth = 240
thickness = 2
fill = "rib"
origin = [2, 0]
[[step]]
[[step.change]]
seams = ["lower"]
rectangle = { x = [2, 4], y = [0, 1] }
[[step.change]]
seams = ["main", "lower"]
rectangle = { x = [8, 9], y = [9, 10] }
)");
    const auto b = Build(dir, text);
    EXPECT_EQ(Map(b, 1, 1), "AAAAAAAA1A\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                                "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n");
    EXPECT_EQ(Map(b, 1, 2), "BBBBBB1BBB\n" "BBBBBBBBBB\n" "BBBBBBBBBB\n" "BBBBBBBBBB\n" "BBBBBBBBBB\n"
                            "BBBBBBBBBB\n" "BBBBBBBBBB\n" "BBBBBBBBBB\n" "BBBBBBBBBB\n" "11BBBBBBBB\n");
}

// Fit the plan with a margin: the grid starts a margin before the plan and
// is rounded up to whole tens of elements.
TEST(Grid, FitsThePlanWithAMargin)
{
    TempDir dir;
    const std::string text = buildtest::Description(
        "\n[[step]]\n[[step.change]]\nrectangle = { x = [100, 103], y = [50, 62] }\n", "fit = { margin = 2 }");
    const auto b = Build(dir, text);
    EXPECT_EQ(b.x0, 98);
    EXPECT_EQ(b.y0, 48);
    EXPECT_EQ(b.numX, 10);
    EXPECT_EQ(b.numY, 20);
    EXPECT_EQ(b.codes[0][0].At(3, 3), '1');
    EXPECT_EQ(b.codes[0][0].At(6, 3), 'A');
    EXPECT_EQ(b.codes[0][0].At(3, 15), 'A');
}

} // namespace

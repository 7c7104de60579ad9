// The build summary: extraction ratio and tributary-area pillar stress of a
// named area, drawn against rasterised pillars, and the warning when a
// crosscut narrower than the elements no longer separates two pillars.
#include "build_fixture.h"

using namespace buildtest;

TEST(Summary, ExtractionRatioPillarStressAndLostCrosscuts)
{
    TempDir dir;
    // Entries 2 m wide on rows y = 1, 2, 6, 7; crosscuts 0.5 m wide fall
    // between element centres and vanish.
    const auto b = Build(dir, OneChange(R"(name = "panel"
entries = { area = { x = [0, 10], y = [0, 10] }, entry_width = 2, crosscut_width = 0.5, pillar_length = 4, pillar_width = 5, origin = [1, 1] })"));
    // 200 m x 0.025 MPa/m = 5 MPa over 1 - 0.4 of the area.
    EXPECT_NE(b.summary.find("panel: extraction ratio 0.4 (40 of 100 elements), tributary-area pillar stress 8.333 MPa "
                             "(overburden 5 MPa)"),
              std::string::npos)
        << b.summary;
    EXPECT_NE(b.summary.find("mined 40 elements, 40 m2"), std::string::npos) << b.summary;
    EXPECT_NE(b.summary.find("coal 60"), std::string::npos) << b.summary;
    int lost = 0;
    for (const std::string& w : b.warnings)
        lost += w.find("step 1, seam \"main\", panel: the entry or crosscut between the pillars drawn at") == 0;
    EXPECT_EQ(lost, 2) << ::testing::PrintToString(b.warnings);

    // With crosscuts as wide as the entries every pillar keeps its drawn size.
    const auto whole = Build(dir, OneChange(R"(name = "panel"
entries = { area = { x = [0, 10], y = [0, 10] }, entry_width = 2, pillar_length = 4, pillar_width = 5, origin = [1, 1] })"));
    EXPECT_NE(whole.summary.find("pillars of panel: 4 drawn 2 x 3 m; rasterised 2 x 3 m; entries drawn 2, rasterised 2; "
                                 "crosscuts drawn 2, rasterised 2"),
              std::string::npos)
        << whole.summary;
    EXPECT_TRUE(OtherThanEdgeWarnings(whole).empty()) << ::testing::PrintToString(whole.warnings);
}

// Pillars drawn as areas (here inline rectangles and polygons left as coal in
// a mined-out grid of 1 m elements): drawn sizes from the eight-times finer
// sampling, rasterised sizes from the element codes, worked out by hand from
// the centre-inside rule (element centres at x.5).
TEST(Summary, DrawnAgainstRasterisedPillarsOfAreas)
{
    const std::string minedOut = "rectangle = { x = [0, 10], y = [0, 10] }\n";
    auto pillar = [](const std::string& geometry) { return "[[step.change]]\n" + geometry + "\nto = \"coal\"\n"; };
    struct Case {
        const char* what;
        std::string changes;
        std::vector<std::string> lines;    // in the summary
        std::vector<std::string> warnings; // exactly these
    };
    const std::vector<Case> cases = {
        {"off the grid: x = [1.25, 4.5] takes centres 1.5..3.5, y = [2.5, 7.25] takes 2.5..6.5; "
         "the 1.5 m entry from 4.5 to 6 takes centres 4.5 and 5.5",
         pillar("polygon = [[1.25, 2.5], [4.5, 2.5], [4.5, 7.25], [1.25, 7.25]]") +
             pillar("rectangle = { x = [6, 8.75], y = [2.5, 7.25] }"),
         {"pillars drawn as areas: 2, width x length drawn (to 0.125 m) and rasterised",
          "at (2.875, 4.875): drawn 3.25 x 4.75 m, rasterised 3 x 5 m",
          "at (7.375, 4.875): drawn 2.75 x 4.75 m, rasterised 3 x 5 m",
          "entries between them: 1, drawn 1.5 m, rasterised 2 m; largest difference +0.5 m at (5.25, "},
         {}},
        {"a 0.5 m crosscut between centres 4.5 and 5.5 vanishes",
         pillar("rectangle = { x = [1, 4.75], y = [2, 8] }") + pillar("rectangle = { x = [5.25, 9], y = [2, 8] }"),
         {"at (2.875, 5): drawn 3.75 x 6 m, rasterised 8 x 6 m", "entries between them: 1, drawn 0.5 m, rasterised 0 m"},
         {"step 1, seam \"main\": the entry or crosscut between the pillar drawn at (2.875, 5) and the pillar drawn "
          "at (7.125, 5) no longer separates them after rasterising"}},
        {"a pillar x = [7.6, 8.4], y = [8.6, 9.4] between centres, cut out of a coal block, keeps no element",
         pillar("rectangle = { x = [7, 9], y = [8.2, 9.8] }") + "[[step.change]]\nrectangle = { x = [7, 9], y = [8.2, 8.6] }\n" +
             "[[step.change]]\nrectangle = { x = [7, 9], y = [9.4, 9.8] }\n" +
             "[[step.change]]\nrectangle = { x = [7, 7.6], y = [8.2, 9.8] }\n" +
             "[[step.change]]\nrectangle = { x = [8.4, 9], y = [8.2, 9.8] }\n",
         {"at (8, 9): drawn 0.75 x 0.75 m, rasterised none"},
         {"step 1, seam \"main\": the pillar drawn at (8, 9) has no element left after rasterising"}},
        {"lined up with the grid: sizes equal",
         pillar("rectangle = { x = [1, 4], y = [2, 8] }") + pillar("polygon = [[6, 2], [9, 2], [9, 8], [6, 8]]"),
         {"at (2.5, 5): drawn 3 x 6 m, rasterised 3 x 6 m", "at (7.5, 5): drawn 3 x 6 m, rasterised 3 x 6 m",
          "entries between them: 1, drawn 2 m, rasterised 2 m; largest difference 0 m"},
         {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto b = Build(dir, Description("[[step]]\n[[step.change]]\n" + minedOut + c.changes));
        for (const std::string& line : c.lines) EXPECT_NE(b.summary.find(line), std::string::npos) << c.what << "\n" << line << "\n" << b.summary;
        EXPECT_EQ(OtherThanEdgeWarnings(b), c.warnings) << c.what;
    }
}

// A long plan lists the worst-kept pillars first and counts the rest; a
// pillar joined to the solid coal around the workings is named as such.
TEST(Summary, ManyPillarsAndPillarsJoinedToSolidCoal)
{
    TempDir dir;
    std::string changes = "[[step.change]]\nrectangle = { x = [0, 10], y = [0, 10] }\n";
    // 16 pillars 1 m square on 2 m centres; the last is drawn 0.25 m longer
    // (to x = 8.25), which the centre at 8.5 does not follow.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            changes += "[[step.change]]\nto = \"coal\"\nrectangle = { x = [" + std::to_string(1 + 2 * i) + ", " +
                       (i == 3 && j == 3 ? std::string("8.25") : std::to_string(2 + 2 * i)) + "], y = [" +
                       std::to_string(1 + 2 * j) + ", " + std::to_string(2 + 2 * j) + "] }\n";
    const auto many = Build(dir, Description("[[step]]\n" + changes));
    EXPECT_NE(many.summary.find("pillars drawn as areas: 16,"), std::string::npos) << many.summary;
    // The one that differs heads the list.
    EXPECT_NE(many.summary.find("and rasterised\n        at (7.625, 7.5): drawn 1 x 1.25 m, rasterised 1 x 1 m\n"),
              std::string::npos)
        << many.summary;
    EXPECT_NE(many.summary.find("... 4 more, each within 0 m of its drawn width and length"), std::string::npos)
        << many.summary;
    // 12 entries east and 12 north between the 4 x 4 pillars.
    EXPECT_NE(many.summary.find("entries between them: 24, drawn 1 m, rasterised 1 m; largest difference 0 m"),
              std::string::npos)
        << many.summary;
    EXPECT_TRUE(OtherThanEdgeWarnings(many).empty()) << ::testing::PrintToString(many.warnings);

    // A 0.5 m entry (x = 2 to 2.5, no element centre) between a pillar and
    // the solid coal west of it vanishes in a second step that mines around
    // the pillar.
    const auto joined = Build(dir, Description(R"([[step]]
[[step.change]]
rectangle = { x = [2, 3], y = [2, 8] }
[[step]]
[[step.change]]
polygon = [[2, 2], [8, 2], [8, 8], [2, 8]]
[[step.change]]
rectangle = { x = [2.5, 7], y = [3, 7] }
to = "coal"
)"));
    EXPECT_EQ(OtherThanEdgeWarnings(joined), std::vector<std::string>{"step 2, seam \"main\": the entry or crosscut between the pillar "
                                                        "drawn at (4.75, 5) and the solid coal no longer separates them "
                                                        "after rasterising"});
}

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
    EXPECT_TRUE(whole.warnings.empty()) << ::testing::PrintToString(whole.warnings);
}

// tavisk build, run and plot --codes with a model description, as the user
// runs them: a bad description leaves no input file, a good one builds, runs
// and draws.
#include "app/cli/tavisk_child.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(BuildCommand, BadDescriptionWritesNoInputFile)
{
    TempDir dir;
    std::string text = kSmallDescription;
    text.replace(text.find("depth = 500"), 11, "depth = \"500 psi\"");
    dir.Write("m.toml", text);
    const TaviskResult r = Tavisk(dir, "build m.toml");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "m.toml:23:9: key seam[1].depth: the unit \"psi\" is not a length")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.inp")));
    EXPECT_EQ(Tavisk(dir, "run m.toml").status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.inp")));
}

TEST(BuildCommand, BuildsRunsAndDrawsTheMaterialMap)
{
    TempDir dir;
    dir.Write("m.toml", kSmallDescription);
    TaviskResult r = Tavisk(dir, "build m.toml -o built.inp");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "room: extraction ratio 1 (24 of 24 elements)")) << r.out;
    EXPECT_TRUE(Has(r.out, "Wrote built.inp")) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.File("built.inp")));

    r = Tavisk(dir, "run m.toml -q");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ""); // --quiet: neither "Wrote", nor "Finished", nor the summary
    EXPECT_GT(std::filesystem::file_size(dir.File("m.f1")), 0u);
    // The pillar table and summary are read back from the built input file.
    EXPECT_FALSE(Has(r.err, "without a pillar table")) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("m_pillars.csv")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("m_summary.txt")));

    r = Tavisk(dir, "plot m.toml --codes");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("m_seam1_step1_codes.png")));
    EXPECT_NE(Tavisk(dir, "plot m.toml --codes --step 2").status, 0);
}

} // namespace

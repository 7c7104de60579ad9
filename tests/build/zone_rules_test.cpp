// Zone rules: rings of rib material around openings, graded rings, corner
// and core materials, 4- or 8-neighbour rings, what counts as an opening,
// and rules applied to each step afresh.  Maps row y = 10 first; A coal,
// B rib, C gob, D corner, 1 mined.
#include "build_fixture.h"

using namespace buildtest;

namespace {

const char* kCornerMaterial = R"(
[[material]]
name = "corner"
law = "elastic-plastic coal"
peak_stress = 5
peak_strain = 0.005
plastic_modulus = 100
poissons_ratio = 0.3
)";

const char* kOpening = "rectangle = { x = [4, 6], y = [4, 6] }";

struct ZoneCase {
    const char* name;
    std::string zones;
    std::string change;
    const char* map;
};

const ZoneCase kZones[] = {
    {"one-ring-8-neighbours", "[[zone]]\nrings = [\"rib\"]\n", kOpening,
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAABBBBAAA\n" "AAAB11BAAA\n"
     "AAAB11BAAA\n" "AAABBBBAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"},
    {"one-ring-4-neighbours", "[[zone]]\nrings = [\"rib\"]\nneighbours = 4\n", kOpening,
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAABBAAAA\n" "AAAB11BAAA\n"
     "AAAB11BAAA\n" "AAAABBAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"},
    {"core", "[[zone]]\nrings = [\"rib\"]\ncore = \"gob\"\n", kOpening,
     "CCCCCCCCCC\n" "CCCCCCCCCC\n" "CCCCCCCCCC\n" "CCCBBBBCCC\n" "CCCB11BCCC\n"
     "CCCB11BCCC\n" "CCCBBBBCCC\n" "CCCCCCCCCC\n" "CCCCCCCCCC\n" "CCCCCCCCCC\n"},
    // A 4 x 4 pillar in an opening: ring 1 with its four corners, ring 2 inside.
    {"graded-with-corner", std::string(kCornerMaterial) + "[[zone]]\nrings = [\"rib\", \"gob\"]\ncorner = \"corner\"\n",
     "rectangle = { x = [0, 10], y = [0, 10] }\n[[step.change]]\nrectangle = { x = [3, 7], y = [3, 7] }\nto = \"coal\"",
     "1111111111\n" "1111111111\n" "1111111111\n" "111DBBD111\n" "111BCCB111\n"
     "111BCCB111\n" "111DBBD111\n" "1111111111\n" "1111111111\n" "1111111111\n"},
    {"gob-is-an-opening", "[[zone]]\nrings = [\"rib\"]\n", std::string(kOpening) + "\nto = \"gob\"",
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAABBBBAAA\n" "AAABCCBAAA\n"
     "AAABCCBAAA\n" "AAABBBBAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"},
    {"only-mined-openings", "[[zone]]\nrings = [\"rib\"]\nopenings = [\"mined\"]\n",
     std::string(kOpening) + "\nto = \"gob\"",
     "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAACCAAAA\n"
     "AAAACCAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"},
};

class ZoneRule : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneRule, GivesTheMapWrittenOut)
{
    TempDir dir;
    const auto b = Build(dir, OneChange(GetParam().change, GetParam().zones));
    EXPECT_EQ(Map(b), GetParam().map);
}

INSTANTIATE_TEST_SUITE_P(Rules, ZoneRule, ::testing::ValuesIn(kZones), CaseName());

// Rules work on each step's own codes: a rib ring does not outlive the
// opening it surrounded (here filled again in step 2), and rings grow with
// the openings.
TEST(ZoneRules, AreAppliedToEachStepAfresh)
{
    TempDir dir;
    const auto b = Build(dir, Description(R"(
[[zone]]
rings = ["rib"]
[[step]]
[[step.change]]
rectangle = { x = [0, 1], y = [0, 1] }
[[step]]
[[step.change]]
rectangle = { x = [0, 1], y = [0, 1] }
to = "coal"
[[step.change]]
rectangle = { x = [9, 10], y = [9, 10] }
)"));
    EXPECT_EQ(Map(b, 1), "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                         "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "BBAAAAAAAA\n" "1BAAAAAAAA\n");
    EXPECT_EQ(Map(b, 2), "AAAAAAAAB1\n" "AAAAAAAABB\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                         "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n");
}

} // namespace

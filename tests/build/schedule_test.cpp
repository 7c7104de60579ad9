// Steps from a schedule: a CSV of panel advances and development cuts makes
// the step sequence, its tags name each step's loading stage, and every
// error names the CSV file, line and column.
#include "build_fixture.h"

using namespace buildtest;

namespace {

// A gob-following panel along the south and a development heading on the
// north of the tiny 10 x 10 model.
const std::string kSchedule = R"(
[schedule]
file = "steps.csv"
[[schedule.panel]]
name = "LW1"
longwall = { start = 0, across = [0, 4], direction = "east", gob = "gob", gob_behind = 1 }
[[schedule.development]]
name = "heading"
rectangle = { x = [0, 10], y = [8, 9] }
)";

const char* kThreeSteps = "step,panel,face,development,tags\n"
                          "1,,,heading,development\n"
                          "2,LW1,3,,headgate;tailgate\n"
                          "# the face moves on\n"
                          "3,LW1,6,,\n";

TEST(Schedule, ThreeRowsGiveThreeCumulativeSteps)
{
    TempDir dir;
    dir.Write("steps.csv", kThreeSteps);
    const auto b = Build(dir, Description(kSchedule));
    ASSERT_EQ(b.codes.size(), 3u);
    // Codes: A coal, C gob, 1 mined.  The face strip is 1 m behind the face.
    EXPECT_EQ(Map(b, 1), "AAAAAAAAAA\n" "1111111111\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                         "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n");
    EXPECT_EQ(Map(b, 3), "AAAAAAAAAA\n" "1111111111\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                         "AAAAAAAAAA\n" "CCCCC1AAAA\n" "CCCCC1AAAA\n" "CCCCC1AAAA\n" "CCCCC1AAAA\n");
    EXPECT_EQ(b.description.steps[1].tags, (std::vector<std::string>{"headgate", "tailgate"}));
    EXPECT_TRUE(b.description.steps[2].tags.empty());
    EXPECT_NE(b.summary.find("Step 1 (step 1: development)"), std::string::npos) << b.summary;
    EXPECT_NE(b.summary.find("Step 2 (step 2: headgate, tailgate)"), std::string::npos) << b.summary;
}

// The CSV's faces are in the description's length unit, like every length of
// the description: the same model written in metres, feet or inches mines
// the same elements at every step.
TEST(Schedule, FacesAreInTheDescriptionsLengthUnit)
{
    for (const char* unit : {"m", "ft", "in"}) {
        SCOPED_TRACE(unit);
        TempDir dir;
        dir.Write("steps.csv", kThreeSteps);
        const auto b = Build(dir, Replace(Description(kSchedule), "length = \"m\"", std::string("length = \"") + unit + "\""));
        ASSERT_EQ(b.codes.size(), 3u);
        EXPECT_EQ(Map(b, 2), "AAAAAAAAAA\n" "1111111111\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                             "AAAAAAAAAA\n" "CC1AAAAAAA\n" "CC1AAAAAAA\n" "CC1AAAAAAA\n" "CC1AAAAAAA\n");
        EXPECT_EQ(Map(b, 3), "AAAAAAAAAA\n" "1111111111\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                             "AAAAAAAAAA\n" "CCCCC1AAAA\n" "CCCCC1AAAA\n" "CCCCC1AAAA\n" "CCCCC1AAAA\n");
    }
}

struct CsvCase {
    const char* name;
    std::string csv;
    std::string where;   // "steps.csv:LINE:COL: column NAME"
    std::string message;
};

TEST(Schedule, CsvErrorsNameFileLineAndColumn)
{
    const std::string h = "step,panel,face,development,tags\n";
    const CsvCase cases[] = {
        {"unknown-column", "step,panel,speed\n1,LW1,3\n", "steps.csv:1:12:", "unknown column \"speed\""},
        {"bad-step", h + "one,LW1,3,,\n", "steps.csv:2:1: column step", "expected a step number"},
        {"step-gap", h + "1,LW1,3,,\n3,LW1,6,,\n", "steps.csv:3:1: column step", "step 3 follows step 1"},
        {"bad-face", h + "1,LW1,three,,\n", "steps.csv:2:7: column face", "expected a face position"},
        {"unknown-panel", h + "1,LW9,3,,\n", "steps.csv:2:3: column panel", "unknown panel \"LW9\""},
        {"panel-without-face", h + "1,LW1,,,\n", "steps.csv:2:7: column face", "go together"},
        {"face-behind-start", h + "1,LW1,-2,,\n", "steps.csv:2:7: column face", "ahead of the panel's start"},
        {"unknown-development", h + "1,,,heading;drift,\n", "steps.csv:2:5: column development", "unknown development \"drift\""},
        {"row-changes-nothing", h + "1,,,,development\n", "steps.csv:2:1: column step", "changes nothing"},
        {"short-row", h + "1,LW1\n", "steps.csv:2:1:", "the row has 2 fields"},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("steps.csv", c.csv);
        const std::string message = BuildError(dir, Description(kSchedule));
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(" - MB1\n"), std::string::npos) << message;
    }
}

TEST(Schedule, StepsAndScheduleExcludeEachOther)
{
    TempDir dir;
    dir.Write("steps.csv", kThreeSteps);
    const std::string text = Description(kSchedule + "[[step]]\n[[step.change]]\nrectangle = { x = [0, 2], y = [0, 2] }\n");
    EXPECT_NE(BuildError(dir, text).find("give either [[step]] tables or a [schedule]"), std::string::npos);
}

} // namespace

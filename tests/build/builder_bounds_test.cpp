// The builder's bounds and messages under hostile values: grid sizes counted
// before an int holds them, geometry far beyond the grid, an outline of
// 200 000 vertices, numbers that overflow in the file's units, control
// characters in names, and schedules with a byte-order mark, in UTF-16 or
// with a value beyond the header.
#include "build_fixture.h"

#include <chrono>
#include <cmath>
#include <numbers>

using namespace buildtest;

TEST(BuilderBounds, HostileValuesAreRefusedWithTheirRealCause)
{
    const std::string rect = "rectangle = { x = [2, 4], y = [2, 4] }";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> said; // all in the message
    } cases[] = {
        {"a fitted grid past an int", Replace(OneChange("rectangle = { x = [0, 3e9], y = [0, 3e9] }"), "size = [10, 10]",
                                              "fit = { margin = 0 }"),
         {"the grid fitted to the plan would be 3000000000 x 3000000000 elements, too large"}},
        {"a grid size past an int", Replace(OneChange(rect), "size = [10, 10]", "size = [5000000000, 10]"),
         {"key grid.size", "the grid of 5000000000 x 10 elements is too large"}},
        {"an extent past an int", Replace(OneChange(rect), "size = [10, 10]", "extent = { x = [0, 1e12], y = [0, 10] }"),
         {"key grid.extent", "is too large"}},
        {"a modulus that overflows", Replace(OneChange(rect), "modulus = 20000", "modulus = \"1e308 GPa\""),
         {"is too large: in the input file's units it exceeds every finite number"}},
        {"an escape in the title", Replace(OneChange(rect), "title = \"tiny\"", "title = \"ti\\u001bny\""),
         {"key title", "control character (code 0x1B) at character 3"}},
        {"a NUL in a material's name", Replace(OneChange(rect), "name = \"rib\"", "name = \"r\\u0000ib\""),
         {"control character (code 0x00) at character 2"}},
        {"a title of 60 two-byte letters", Replace(OneChange(rect), "title = \"tiny\"",
                                                   "title = \"" + [] { std::string t; for (int i = 0; i < 60; ++i) t += "\xc3\xa9"; return t; }() + "\""),
         {"the title takes 120 bytes in UTF-8 for its 60 characters"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string said = BuildError(dir, c.text);
        for (const std::string& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        EXPECT_EQ(said.find("covers no element centre"), std::string::npos) << said;
        EXPECT_EQ(said.find("inf"), std::string::npos) << said;
    }
}

// A rectangle of +-1e10 covers the whole grid: every element, no overflow.
TEST(BuilderBounds, GeometryFarBeyondTheGridIsClipped)
{
    TempDir dir;
    const auto b = Build(dir, OneChange("rectangle = { x = [-1e10, 1e10], y = [-1e10, 1e10] }"));
    std::string all;
    for (int row = 0; row < 10; ++row) all += "1111111111\n";
    EXPECT_EQ(Map(b), all);
    EXPECT_FALSE(b.warnings.empty());
}

// An outline of 200 000 vertices (a circle of radius 40 on a 100 x 100 grid)
// builds in seconds and mines exactly the centres inside the circle.
TEST(BuilderBounds, AnOutlineOfManyVerticesIsQuick)
{
    constexpr int kVertices = 200000;
    std::string polygon = "polygon = [";
    for (int i = 0; i < kVertices; ++i) {
        const double a = 2 * std::numbers::pi * i / kVertices;
        char p[64];
        std::snprintf(p, sizeof p, "%s[%.9f, %.9f]", i ? ", " : "", 50 + 40 * std::cos(a), 50 + 40 * std::sin(a));
        polygon += p;
    }
    polygon += "]";
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    const auto b = Build(dir, Replace(OneChange(polygon), "size = [10, 10]", "size = [100, 100]"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);
    int wrong = 0;
    for (int x = 1; x <= 100; ++x)
        for (int y = 1; y <= 100; ++y) {
            const double r = std::hypot(x - 0.5 - 50, y - 0.5 - 50);
            if (std::fabs(r - 40) < 0.01) continue; // on the drawn edge: the chords decide
            wrong += (b.codes[0][0].At(x, y) == '1') != (r < 40);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(BuilderBounds, ScheduleEncodingsAndExtraFields)
{
    const std::string schedule = R"(
[schedule]
file = "steps.csv"
[[schedule.development]]
name = "heading"
rectangle = { x = [0, 10], y = [8, 9] }
)";
    const std::string rows = "step,development\n1,heading\n";
    {
        TempDir dir;
        dir.Write("steps.csv", "\xEF\xBB\xBF" + rows);
        EXPECT_EQ(Build(dir, Description(schedule)).codes.size(), 1u);
    }
    std::string utf16 = "\xFF\xFE";
    for (char c : rows) utf16 += std::string{c, '\0'};
    const struct {
        const char* name;
        std::string csv, said;
    } cases[] = {
        {"UTF-16", utf16, "steps.csv:1:1: the schedule is not UTF-8 or ASCII text (UTF-16?)"},
        {"a value beyond the header", rows + "2,heading,extra\n",
         "steps.csv:3:11: the row has 3 fields; the header names only 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("steps.csv", c.csv);
        const std::string said = BuildError(dir, Description(schedule));
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

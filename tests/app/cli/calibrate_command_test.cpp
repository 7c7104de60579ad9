// tavisk calibrate as the user runs it: the report and the profile files,
// --write changing only the calibrated values' text, and bad input or a
// calibration that does not converge leaving the description untouched.
#include "app/cli/limited_child.h"
#include "app/cli/tavisk_child.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace {

const char* kDescription = R"(title = "calibrate"   # kept
[units]
length = "ft"
stress = "psi"

[rock]
poissons_ratio = 0.25
modulus = 3e6
lamination = "40 ft"   # to be calibrated
stress_gradient = 1.1

[[material]]
name = "coal"
law = "elastic plastic coal"
peak_stress = 5000
peak_strain = 0.0166667
plastic_modulus = 0
poissons_ratio = 0.3

[[material]]
name = "gob"                   # the gob
law = "strain hardening gob"
initial_modulus_at_zero_stress = 500
final_modulus_at_peak_stress = 50000
peak_stress = 5000
gob_height_factor = 1
poissons_ratio = 0.25

[grid]
element = 10
size = [10, 10]

[[seam]]
name = "s"
depth = 1000
thickness = 7
fill = "coal"

[[step]]
  [[step.change]]
  rectangle = { x = [0, 50], y = [0, 50] }
)";

// The coal does not yield under the abutment, so a plausible lamination
// spreads it to about 90 ft, not to 5 sqrt(H) = 158 ft: the target is given.
const char* kSection = "calibrate m.toml --depth 1000 --seam-height 7 --panel-width 1000 --extent 90";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(CalibrateCommand, WritesOnlyTheCalibratedValuesIntoTheDescription)
{
    // Given by a symbolic link: the target is edited where it lives and the
    // link stays a link.
    TempDir dir;
    std::filesystem::create_directory(dir.File("real"));
    dir.Write("real/m.toml", kDescription);
    std::filesystem::create_symlink("real/m.toml", dir.File("m.toml"));
    const TaviskResult r = Tavisk(dir, std::string(kSection) + " --write");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("m.toml")));
    EXPECT_NE(ReadFile(dir.File("real/m.toml")), kDescription);
    EXPECT_TRUE(Has(r.out, "Reached, within 2 %")) << r.out;
    EXPECT_TRUE(Has(r.out, "Sensitivity")) << r.out;
    EXPECT_TRUE(Has(r.err, "run 1: lamination 40 ft, gob stiffness x1")) << r.err;
    EXPECT_GT(std::filesystem::file_size(dir.File("m_calibration.png")), 1000u);
    EXPECT_TRUE(Has(ReadFile(dir.File("m_calibration.csv")), "distance"));

    // Line for line the same file but for the lamination and the gob's three stress values.
    const std::vector<std::string> before = Lines(kDescription), after = Lines(ReadFile(dir.File("m.toml")));
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(after[i].substr(0, after[i].find(' ')));
    const std::vector<std::string> expected = {"lamination", "initial_modulus_at_zero_stress",
                                               "final_modulus_at_peak_stress", "peak_stress"};
    EXPECT_EQ(changed, expected);
    EXPECT_TRUE(Has(ReadFile(dir.File("m.toml")), " ft\"   # to be calibrated")) << "the unit and comment stay";

    // Calibrated again, the description is already there: the first run meets both targets.
    const TaviskResult again = Tavisk(dir, kSection);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(Has(again.out, "after 1 runs")) << again.out;
    EXPECT_TRUE(Has(Tavisk(dir, "build m.toml").out, "Wrote m.inp"));
}

TEST(CalibrateCommand, BadInputAndNoConvergenceLeaveTheDescriptionAlone)
{
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"calibrate m.toml --seam-height 7 --panel-width 1000", 106, "--depth is required"},
        {"calibrate m.toml --depth 1000 --seam-height 0 --panel-width 1000", 1, "--seam-height: must be a positive"},
        {"calibrate m.toml --depth 1000 --seam-height 7 --panel-width 1000 --coal rock", 1,
         "--coal: the description has no material \"rock\" (materials: coal, gob)"},
        {"calibrate m.toml --depth 1000 --seam-height 7 --panel-width 1000 --gob coal", 1,
         "--gob: \"coal\" is elastic-plastic coal, not a gob"},
        {"calibrate m.toml --depth 1000 --seam-height 7 --panel-width 1000 --gob-load 1.5", 1,
         "--gob-load: the gob's share of the cover load over the panel must lie between 0 and 1"},
        {"calibrate missing.toml --depth 1000 --seam-height 7 --panel-width 1000", 1, "missing.toml"},
        // Sizes that overflowed or reached the section's run: named by their option.
        {"calibrate m.toml --depth 1000 --seam-height 7 --panel-width 1e-9", 1,
         "elements across (at most 2000): give a larger --element"},
        {"calibrate m.toml --depth 1e308 --seam-height 7 --panel-width 1000", 1, "--depth: the cover depth must be in"},
        {"calibrate m.toml --depth 1000 --seam-height 7 --panel-width 1000 --element 1e9", 1,
         "--element: the element width must be in"},
        {"calibrate m.toml --depth 1000 --seam-height 7 --panel-width 1000 --max-runs 2 --write", 2,
         "the search used all 2 runs allowed"},
        // 158 ft would need a lamination of hundreds of feet: the fit ends on the bound.
        {"calibrate m.toml --depth 1000 --seam-height 7 --panel-width 1000 --write", 2,
         "the best fit lies on a bound of the plausible lamination: the fit wanted a lamination of about"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("m.toml", kDescription);
        const TaviskResult r = Tavisk(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_TRUE(Has(r.out + r.err, c.message)) << c.args << "\n" << r.out << r.err;
        EXPECT_EQ(ReadFile(dir.File("m.toml")), kDescription) << c.args;
    }
}

// No exit path leaves the working folder of the section runs: an error
// before the first run, or Ctrl-C during the search (status 128 + 2).
TEST(CalibrateCommand, TheWorkingFolderGoesOnEveryExit)
{
    const struct {
        const char* name;
        std::string shell, args;
        int status;
        const char* message;
    } cases[] = {
        {"a panel too narrow", "", "--panel-width 1e-9", 1, "elements across"},
        {"Ctrl-C", "timeout --preserve-status -s INT 2", "--panel-width 1000 --element 4", 130,
         "the calibration was interrupted by SIGINT (Ctrl-C) - RM4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("m.toml", kDescription);
        std::filesystem::create_directory(dir.File("tmp"));
        const TaviskResult r = Tavisk(dir, "calibrate m.toml --depth 1000 --seam-height 7 " + c.args,
                                      "TMPDIR='" + dir.File("tmp") + "' " + c.shell);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("tmp")));
    }
}

} // namespace

TEST(CalibrateCommand, WriteRefusesADescriptionEditedDuringTheCalibration)
{
    TempDir dir;
    dir.Write("m.toml", kDescription);
    const LimitedChild child = StartTavisk(
        dir, {"calibrate", "m.toml", "--depth", "1000", "--seam-height", "7", "--panel-width", "1000", "--extent", "90",
              "--write"});
    // (The coal does not yield, so the extent is one it can reach with a
    // plausible lamination.)  Once the first section runs, the description has been read: change a
    // value that is not one of the two calibrated ones.
    for (int wait = 0; wait < 600 && !Has(ReadFile(child.errPath), "run 1:"); ++wait) usleep(50000);
    ASSERT_TRUE(Has(ReadFile(child.errPath), "run 1:"));
    std::string edited = kDescription;
    edited.replace(edited.find("peak_stress = 5000"), 18, "peak_stress = 4000");
    dir.Write("m.toml", edited);
    const int status = WaitTavisk(child);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Has(ReadFile(child.errPath), "changed while it was being calibrated")) << ReadFile(child.errPath);
    EXPECT_EQ(ReadFile(dir.File("m.toml")), edited);
}

// What the builder, the run and the design outputs write is never one of the
// build's inputs, never a device or folder, and never reached through a
// symbolic link that Tavisk did not make: those are refused, naming the file,
// and the file (or the link's target) is left as it was.
#include "app/cli/limited_child.h"
#include "app/cli/output_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

TEST(OutputPaths, BuildRefusesOutputsThatAreInputsOrNotPlainFiles)
{
    struct Case {
        const char* output;
        const char* named; // in the message
        bool link = false; // the output is a link to "target"
    };
    const std::vector<Case> cases = {
        {"m.toml", "the description"},
        {"plan.geojson", "the file named in the description"},
        {"x.out", "(.out)"},
        {"x.f1", "(.f1)"},
        {"x.lock", "(.lock)"},
        {"x_Step1.chr", "(.chr)"},
        {"x.run", "(.run)"},
        {"folder.inp", "is a folder"},
        {"link.inp", "symbolic link", true},
        {"no/such/m.inp", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        TempDir dir;
        WriteTwoStepModel(dir);
        fs::create_directory(dir.File("folder.inp"));
        dir.Write("target", "not ours");
        fs::create_symlink("target", dir.File("link.inp"));
        const std::string description = ReadFile(dir.File("m.toml")), plan = ReadFile(dir.File("plan.geojson"));
        const ChildResult r = RunTavisk(dir, {"build", "-q", "m.toml", "-o", c.output});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, c.named) && Has(r.err, c.output)) << r.err;
        EXPECT_EQ(ReadFile(dir.File("m.toml")), description);
        EXPECT_EQ(ReadFile(dir.File("plan.geojson")), plan);
        EXPECT_EQ(ReadFile(dir.File("target")), "not ours");
        EXPECT_TRUE(fs::is_symlink(dir.File("link.inp")));
        EXPECT_TRUE(fs::is_directory(dir.File("folder.inp")));
        EXPECT_EQ(LeftoverTemporaries(dir), "");
    }
}

TEST(OutputPaths, RunAndDesignOutputsNeverWriteThroughALink)
{
    struct Case {
        const char* link;             // a link in the model's folder to "target"
        std::vector<std::string> args; // the command that must refuse it
        const char* tag;
    };
    const std::vector<Case> cases = {
        {"m.out", {"run", "-q", "m.inp"}, "RI1d"},
        {"m.f1", {"run", "-q", "m.inp"}, "RI1d"},
        {"m.lock", {"run", "-q", "m.inp"}, "LCK1"},
        {"m.lock", {"build", "-q", "m.toml"}, "symbolic link"},
        {"m.run", {"run", "-q", "m.inp"}, "RI1d"},
        {"m_pillars.csv", {"pillars", "m.inp"}, "symbolic link"},
        {"m_summary.txt", {"summary", "m.inp"}, "symbolic link"},
        {"m_stages.txt", {"build", "-q", "m.toml"}, "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " " + c.args.front());
        TempDir dir;
        WriteTwoStepModel(dir);
        ASSERT_EQ(RunTavisk(dir, {"run", "-q", "m.toml"}).status, 0);
        dir.Write("target", "not ours");
        fs::remove(dir.File(c.link));
        fs::create_symlink("target", dir.File(c.link));
        const ChildResult r = RunTavisk(dir, c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(Has(r.err, c.tag) && Has(r.err, c.link)) << r.err;
        EXPECT_EQ(ReadFile(dir.File("target")), "not ours");
        EXPECT_TRUE(fs::is_symlink(dir.File(c.link)));
    }
}

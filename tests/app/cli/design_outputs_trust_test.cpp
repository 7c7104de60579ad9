// The design outputs (pillars, summary, profile) read only results the run
// record vouches for, as plot and export do: a result file changed after the
// run, or a description changed since, is refused naming the file; the
// complete steps of a failed run are shown, marked; check keeps a complete
// run's report.
#include "app/cli/limited_child.h"
#include "app/cli/output_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The model built and run once in `dir`.
void RunModel(const TempDir& dir)
{
    WriteTwoStepModel(dir);
    const ChildResult r = RunTavisk(dir, {"run", "-q", "m.toml"});
    ASSERT_EQ(r.status, 0) << r.err;
}

// One character of the file's value text changed for another digit: the
// size stays, as with another model's file of the same grid.
void EditOneDigit(const std::string& path)
{
    std::string text = ReadFile(path);
    const auto line4 = text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1;
    const auto digit = text.find_first_of("123456789", line4);
    text[digit] = text[digit] == '9' ? '8' : static_cast<char>(text[digit] + 1);
    std::ofstream(path, std::ios::binary) << text;
}

const std::vector<std::vector<std::string>> kReaders = {
    {"pillars", "m.inp"},
    {"summary", "m.inp"},
    {"profile", "m.inp", "--from", "10,50", "--to", "90,50"},
    {"plot", "m.inp", "--column", "stress"},
    {"export", "m.inp", "--format", "asc"},
};

} // namespace

TEST(DesignOutputsTrust, ChangedFilesAreRefusedNamingThem)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> change;
        std::vector<std::string> named; // every refusal names these
    };
    const std::vector<Case> cases = {
        {"a result value edited, same size", [](const TempDir& d) { EditOneDigit(d.File("m.f1")); }, {"m.f1", "changed since the run"}},
        {"another model's result file of the same grid",
         [](const TempDir& d) {
             TempDir other;
             WriteTwoStepModel(other, "other");
             other.Write("m.toml", TwoStepDescription("other").replace(TwoStepDescription("other").find("depth = 500"), 11, "depth = 800"));
             ASSERT_EQ(RunTavisk(other, {"run", "-q", "m.toml"}).status, 0);
             ASSERT_EQ(fs::file_size(other.File("m.f1")), fs::file_size(d.File("m.f1")));
             fs::copy_file(other.File("m.f1"), d.File("m.f1"), fs::copy_options::overwrite_existing);
         },
         {"m.f1"}},
        {"the input file rebuilt from a changed description",
         [](const TempDir& d) {
             d.Write("m.toml", TwoStepDescription("changed"));
             ASSERT_EQ(RunTavisk(d, {"build", "-q", "m.toml"}).status, 0);
         },
         {"m.inp changed since the run"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunModel(dir);
        c.change(dir);
        for (const std::vector<std::string>& args : kReaders) {
            SCOPED_TRACE(args.front());
            const ChildResult r = RunTavisk(dir, args);
            EXPECT_EQ(r.status, 1) << r.out;
            for (const std::string& name : c.named) EXPECT_TRUE(Has(r.err, name)) << r.err;
        }
    }
}

TEST(DesignOutputsTrust, TakeTheDescriptionAndRefuseOneChangedSinceTheRun)
{
    TempDir dir;
    RunModel(dir);
    for (const std::vector<std::string>& reader : kReaders) {
        std::vector<std::string> args = reader;
        args[1] = "m.toml";
        SCOPED_TRACE(args.front());
        EXPECT_EQ(RunTavisk(dir, args).status, 0);
    }
    // Edited after the run, not rebuilt: its results are another description's.
    dir.Write("m.toml", TwoStepDescription("edited"));
    const auto later = fs::last_write_time(dir.File("m.inp")) + std::chrono::seconds(5);
    fs::last_write_time(dir.File("m.toml"), later);
    for (const std::vector<std::string>& reader : kReaders) {
        std::vector<std::string> args = reader;
        args[1] = "m.toml";
        SCOPED_TRACE(args.front());
        const ChildResult r = RunTavisk(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, "m.toml") && Has(r.err, "m.inp")) << r.err;
    }
    // Edited with its time set back: the record's hash of it tells.
    fs::last_write_time(dir.File("m.toml"), fs::last_write_time(dir.File("m.inp")) - std::chrono::seconds(5));
    const ChildResult r = RunTavisk(dir, {"pillars", "m.toml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "changed since the run") && Has(r.err, "m.inp")) << r.err;
}

TEST(DesignOutputsTrust, NanOrHugeValuesAreRefusedEvenWhenForced)
{
    for (const char* bad : {"nan", "-nan", "1e308", "-2e200"}) {
        SCOPED_TRACE(bad);
        TempDir dir;
        RunModel(dir);
        std::string text = ReadFile(dir.File("m.f1"));
        const auto line4 = text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1;
        const auto comma = text.find(',', line4);
        text.replace(line4, comma - line4, std::string(comma - line4 - std::string(bad).size(), ' ') + bad);
        std::ofstream(dir.File("m.f1"), std::ios::binary) << text;
        const ChildResult r = RunTavisk(dir, {"export", "m.inp", "--format", "asc", "--force"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, "m.f1") && Has(r.err, "not a result a run writes")) << r.err;
    }
}

TEST(DesignOutputsTrust, AFailedRunsCompleteStepsAreShownMarked)
{
    TempDir dir;
    RunModel(dir);
    // The record as a run that failed in step 2 leaves it.
    std::string record = ReadFile(dir.File("m.run"));
    record.replace(record.find("status = complete"), 17, "status = failed");
    record.replace(record.find("steps complete = 2"), 18, "steps complete = 1");
    dir.Write("m.run", record);

    const ChildResult pillars = RunTavisk(dir, {"pillars", "m.inp"});
    EXPECT_EQ(pillars.status, 0) << pillars.err;
    EXPECT_TRUE(Has(pillars.err, "steps 1 to 1 of 2 are complete")) << pillars.err;
    const std::string csv = ReadFile(dir.File("m_pillars.csv"));
    EXPECT_EQ(csv.rfind("# NOT COMPLETE: Results of a failed run", 0), 0u) << csv.substr(0, 200);
    EXPECT_FALSE(Has(csv, "\n1,2,")); // no row of step 2

    const ChildResult summary = RunTavisk(dir, {"summary", "m.inp"});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(ReadFile(dir.File("m_summary.txt")).rfind("NOT COMPLETE: ", 0), 0u);

    const ChildResult profile = RunTavisk(dir, {"profile", "m.inp", "--from", "10,50", "--to", "90,50", "--steps", "2"});
    EXPECT_EQ(profile.status, 1);
    EXPECT_TRUE(Has(profile.err, "step 2 was not completed")) << profile.err;
}

TEST(DesignOutputsTrust, OldRecordsWithoutHashesAreCheckedBySize)
{
    TempDir dir;
    RunModel(dir);
    std::string record = ReadFile(dir.File("m.run")), old;
    for (std::size_t at = 0, end; at < record.size(); at = end + 1) {
        end = record.find('\n', at);
        std::string line = record.substr(at, end - at);
        if (line.rfind("written = ", 0) == 0) line = line.substr(0, line.rfind(' '));
        old += line + "\n";
    }
    dir.Write("m.run", old);
    EXPECT_EQ(RunTavisk(dir, {"pillars", "m.inp"}).status, 0);
}

TEST(DesignOutputsTrust, CheckKeepsACompleteRunsReport)
{
    TempDir dir;
    RunModel(dir);
    const std::string report = ReadFile(dir.File("m.out"));
    const ChildResult r = RunTavisk(dir, {"check", "m.inp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err + r.out, "CHK1")) << r.err;
    EXPECT_EQ(ReadFile(dir.File("m.out")), report);
    EXPECT_EQ(RunTavisk(dir, {"pillars", "m.inp"}).status, 0); // the run's results still stand

    // A model changed since the run may be checked: its report is stale anyway.
    std::string input = ReadFile(dir.File("m.inp"));
    input.replace(0, 3, "cl2");
    dir.Write("m.inp", input);
    EXPECT_EQ(RunTavisk(dir, {"check", "m.inp"}).status, 0);
}

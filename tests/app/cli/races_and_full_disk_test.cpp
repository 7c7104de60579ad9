// Races and full disks, with the real program in child processes: a build
// under a run's lock, builds at once, and builds and runs whose files cannot
// grow (RLIMIT_FSIZE, as a full disk) never lose a file already written.
#include "app/cli/limited_child.h"
#include "app/cli/output_fixture.h"
#include "input/run_record.h"
#include "run/model_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

TEST(OutputRaces, ABuildDuringARunIsRefusedNamingTheRun)
{
    TempDir dir;
    WriteTwoStepModel(dir);
    ASSERT_EQ(RunTavisk(dir, {"build", "-q", "m.toml"}).status, 0);
    const std::string before = ReadFile(dir.File("m.inp"));
    dir.Write("m.toml", TwoStepDescription("changed"));
    {
        const ModelLock run(dir.File("m.inp"), "run"); // as a run of the model holds it
        const ChildResult r = RunTavisk(dir, {"build", "-q", "m.toml"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, "tavisk run (process")) << r.err;
        EXPECT_TRUE(Has(r.err, "LCK1")) << r.err;
    }
    EXPECT_EQ(ReadFile(dir.File("m.inp")), before);
    EXPECT_EQ(RunTavisk(dir, {"build", "-q", "m.toml"}).status, 0); // once the run has ended
    EXPECT_NE(ReadFile(dir.File("m.inp")), before);
}

TEST(OutputRaces, BuildsAtOnceNeverLoseTheInputFile)
{
    TempDir dir;
    WriteTwoStepModel(dir);
    ASSERT_EQ(RunTavisk(dir, {"build", "-q", "m.toml"}).status, 0);
    const std::string expected = ReadFile(dir.File("m.inp"));
    for (int round = 0; round < 8; ++round) {
        std::vector<LimitedChild> children;
        for (int k = 0; k < 3; ++k)
            children.push_back(StartTavisk(dir, {"build", "-q", "m.toml"}, 0, "b" + std::to_string(k)));
        for (const LimitedChild& c : children) {
            const int status = WaitTavisk(c);
            // Each one either built or was refused by the lock; none failed otherwise.
            EXPECT_TRUE(status == 0 || (status == 1 && Has(ReadFile(c.errPath), "LCK1")))
                << status << ": " << ReadFile(c.errPath);
        }
        ASSERT_TRUE(fs::exists(dir.File("m.inp"))) << "round " << round;
        EXPECT_EQ(ReadFile(dir.File("m.inp")), expected) << "round " << round;
    }
    EXPECT_EQ(LeftoverTemporaries(dir), "");
}

// The file-size limit holds for the child's standard error too, so the model
// has symmetry edges: no warnings about its edges fill that file first.
std::string WithoutEdgeWarnings(std::string text)
{
    const std::string size = "size = [20, 20]\n";
    text.replace(text.find(size), size.size(), size + "symmetry = [\"north\", \"east\", \"south\", \"west\"]\n");
    return text;
}

TEST(OutputFullDisk, ABuildThatCannotWriteLeavesThePreviousInputFile)
{
    TempDir dir;
    WriteTwoStepModel(dir);
    dir.Write("m.toml", WithoutEdgeWarnings(TwoStepDescription()));
    ASSERT_EQ(RunTavisk(dir, {"build", "-q", "m.toml"}).status, 0);
    const std::string before = ReadFile(dir.File("m.inp"));
    ASSERT_GT(before.size(), 400u);
    dir.Write("m.toml", WithoutEdgeWarnings(TwoStepDescription("a new title")));
    const ChildResult r = RunTavisk(dir, {"build", "-q", "m.toml"}, static_cast<long>(before.size() / 2));
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(Has(r.err, "m.inp")) << r.err;
    EXPECT_TRUE(Has(r.err, "previous file is unchanged")) << r.err;
    EXPECT_EQ(ReadFile(dir.File("m.inp")), before);
    EXPECT_EQ(LeftoverTemporaries(dir), "");
}

TEST(OutputFullDisk, ARunThatCannotWriteRecordsFailedAndDropsTheOldDesignOutputs)
{
    TempDir dir;
    WriteTwoStepModel(dir);
    ASSERT_EQ(RunTavisk(dir, {"run", "-q", "m.toml"}).status, 0);
    ASSERT_TRUE(fs::exists(dir.File("m_pillars.csv")));
    ASSERT_TRUE(fs::exists(dir.File("m_summary.txt")));
    const auto resultSize = fs::file_size(dir.File("m.f1"));

    // Room for the record, the reserve and the step code files, not for the results.
    const ChildResult r = RunTavisk(dir, {"run", "-q", "m.inp"}, static_cast<long>(resultSize / 3));
    EXPECT_NE(r.status, 0) << r.out << r.err;
    std::string error;
    const auto record = ReadRunRecord(dir.File("m.run"), error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->status, RunRecord::Status::Failed);
    // The previous run's table and summary are gone, not left beside the failed run's files.
    EXPECT_FALSE(fs::exists(dir.File("m_pillars.csv")));
    EXPECT_FALSE(fs::exists(dir.File("m_summary.txt")));
    EXPECT_FALSE(fs::exists(dir.File("m.run.reserve")));
    EXPECT_EQ(LeftoverTemporaries(dir), "");
}

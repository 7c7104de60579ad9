// The run record's last word survives a failure to write it the usual way:
// with no file descriptor left for a temporary file (as with no space left
// for one), the record is written into the reserve set aside at the start,
// so a failed run never reads as "running".
#include "core/model_dat.h"
#include "input/run_record.h"
#include "run/run_record_keeper.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

TEST(RunRecordReserve, TheFailedRecordIsWrittenWhenNoTemporaryFileCanBe)
{
    TempDir dir;
    dir.Write("m.inp", "not read here\n");
    dir.Write("m_pillars.csv", "from the previous run\n");
    CModelDat model;
    model.SetInputPath(dir.File("m.inp"));
    model.m_numSeams = 1;
    model.m_numSteps = 3;

    RunRecordKeeper keeper(model);
    EXPECT_FALSE(std::filesystem::exists(dir.File("m_pillars.csv"))); // the previous run's table is gone
    EXPECT_TRUE(std::filesystem::exists(dir.File("m.run.reserve")));

    // Use up every file descriptor.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
    keeper.Failed("Could not write the file m.f1 completely");
    for (int fd : taken) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    std::string error;
    const auto record = ReadRunRecord(dir.File("m.run"), error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->status, RunRecord::Status::Failed);
    EXPECT_EQ(record->error, "Could not write the file m.f1 completely");
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.run.reserve")));
}

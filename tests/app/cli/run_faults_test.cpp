// Runs that fail in any way never end as a success, and results that do not
// belong to the model as it is now are never drawn or exported as its own:
// the run record, the model lock, and faults injected on disk.
#include "core/fatal_error.h"
#include "input/run_record.h"
#include "run/model_lock.h"
#include "support/inp_builder.h"
#include "support/temp_dir.h"
#include "tavisk_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

InpBuilder Small(int steps = 2)
{
    InpBuilder b;
    b.steps = steps;
    return b;
}

std::optional<RunRecord> Record(const TempDir& dir)
{
    std::string error;
    return ReadRunRecord(dir.File("model.run"), error);
}

struct RunCase {
    const char* name;
    std::function<void(TempDir&)> prepare; // writes model.inp (and whatever else the case needs)
    const char* args;
    const char* tag; // the tag the error output must hold
};

// Every row fails: a non-zero status, its tag on standard error, no
// "Finished", and no run record that calls the run complete.
TEST(RunFaults, ARunThatFailsNeverEndsAsASuccess)
{
    const RunCase cases[] = {
        {"zero steps", [](TempDir& d) { Small(0).WriteTo(d.File("model.inp")); }, "run model.inp", "RM2"},
        {"a result file that cannot be opened",
         [](TempDir& d) {
             Small().WriteTo(d.File("model.inp"));
             fs::create_directory(d.File("model.f1"));
         },
         "run model.inp --quiet", "RM3"},
        {"the iteration limit",
         [](TempDir& d) {
             InpBuilder b = Small();
             b.maxIterations = 1;
             b.WriteTo(d.File("model.inp"));
         },
         "run model.inp", "SOR1"},
        {"an input file that the run would overwrite", [](TempDir& d) { Small().WriteTo(d.File("model.f1")); },
         "run model.f1", "RI1b"},
        {"a missing model", [](TempDir&) {}, "run nothing.inp", "RI1c"},
        {"a model that is a folder", [](TempDir& d) { fs::create_directory(d.File("model.inp")); },
         "run model.inp", "RI1c"},
        {"a topographic input file with nan",
         [](TempDir& d) {
             InpBuilder b = Small(1);
             b.topo = 1;
             b.WriteTo(d.File("model.inp"));
             d.Write("model.top", "1,4, 50, 2, 2, -100, -100, 350\nx\ny\n350\nnan\n350\n350\n");
         },
         "run model.inp", "RTI3b"},
        {"a topographic SOR that does not converge",
         [](TempDir& d) {
             InpBuilder b = Small(1);
             b.topo = 1;
             b.maxIterations = 2;
             b.WriteTo(d.File("model.inp"));
             d.Write("model.top", "1,4, 50, 2, 2, -100, -100, 350\nx\ny\n300\n400\n350\n380\n");
         },
         "run model.inp", "TSOR1"},
        {"a topographic cache cut short without its input",
         [](TempDir& d) {
             InpBuilder b = Small(1);
             b.topo = 1;
             b.WriteTo(d.File("model.inp"));
             d.Write("model.tpo", "  1,     400,            5,  20,  20,            0,            0,         -300\n"
                                  "  1,Overburden Stress Seam #1\n  1,                       Pa\n  7.5e+06\n");
         },
         "run model.inp", "RTS5"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.prepare(dir);
        const TaviskResult r = Tavisk(dir, c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(Has(r.err, std::string(" - ") + c.tag)) << r.err;
        EXPECT_FALSE(Has(r.out, "Finished")) << r.out;
        const auto record = Record(dir);
        if (record) {
            EXPECT_NE(record->status, RunRecord::Status::Complete);
        }
    }
}

TEST(RunFaults, AnErrorIsLocatedAndAppendedToTheReport)
{
    TempDir dir;
    InpBuilder b = Small();
    b.maxIterations = 1;
    b.WriteTo(dir.File("model.inp"));
    const TaviskResult r = Tavisk(dir, "run model.inp");
    EXPECT_TRUE(Has(r.err, "The run was stopped in step 1, seam 1, detail level 3.")) << r.err;
    const std::string report = ReadFile(dir.File("model.out"));
    EXPECT_TRUE(Has(report, "RUN STOPPED BY AN ERROR\n\nMaximum Number of Iterations Reached - SOR1\n"
                            "The run was stopped in step 1, seam 1, detail level 3.\n"
                            "The largest change in the last sweep was "))
        << report.substr(report.size() > 400 ? report.size() - 400 : 0);
    // How far the solve got and how to give it more sweeps, in the report
    // and on the console alike.
    for (const std::string& text : {report, r.err}) {
        EXPECT_TRUE(Has(text, ", at the limit of 1 iterations. To allow more, raise [solver] max_iterations in the "
                              "model description, or the maximum number of iterations (the third value) on the "
                              "input file's control line.\n"))
            << text;
        EXPECT_TRUE(Has(text, "against a tolerance of ")) << text;
    }
    const auto record = Record(dir);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, RunRecord::Status::Failed);
    EXPECT_EQ(record->stepsComplete, 0);
}

TEST(RunFaults, ACompleteRunRecordsEveryFileItWrote)
{
    TempDir dir;
    Small().WriteTo(dir.File("model.inp"));
    const TaviskResult r = Tavisk(dir, "run model.inp --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto record = Record(dir);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, RunRecord::Status::Complete);
    EXPECT_EQ(record->stepsComplete, 2);
    ASSERT_FALSE(record->written.empty());
    EXPECT_EQ(record->written[0].name, "model.f1");
    EXPECT_EQ(record->written[0].size, fs::file_size(dir.File("model.f1")));
    EXPECT_EQ(RunRecordMismatch(*record, dir.path().string() + "/"), "");

    // A complete run's file that grew since is not what the run wrote.
    std::ofstream(dir.File("model.f1"), std::ios::app | std::ios::binary) << '7';
    EXPECT_TRUE(Has(RunRecordMismatch(*record, dir.path().string() + "/"), "model.f1 holds")) << "";

    // The model changed since: the record no longer matches.
    std::ofstream(dir.File("model.inp"), std::ios::app) << "\n";
    EXPECT_TRUE(Has(RunRecordMismatch(*record, dir.path().string() + "/"), "model.inp changed")) << "";
}

TEST(RunFaults, TwoCommandsCannotWorkOnOneModelAtOnce)
{
    TempDir dir;
    Small().WriteTo(dir.File("model.inp"));
    {
        // Another command holds the model (the lock is per open file, so it
        // holds against this process's own children and itself alike).
        ModelLock held(dir.File("model.inp"), "run");
        EXPECT_THROW(ModelLock(dir.File("model.inp"), "check"), FatalError);
        dir.Write("d.toml", kSmallDescription);
        ModelLock building(dir.File("d.inp"), "run");
        for (const char* args : {"run model.inp --quiet", "check model.inp", "run d.toml --quiet"}) {
            SCOPED_TRACE(args);
            const TaviskResult r = Tavisk(dir, args);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(Has(r.err, "tavisk run (process")) << r.err; // names the holder
            EXPECT_TRUE(Has(r.err, "LCK1")) << r.err;
        }
        EXPECT_FALSE(fs::exists(dir.File("model.f1")));
        EXPECT_FALSE(fs::exists(dir.File("model_Step1.chr"))) << "the refused check rewrote the step codes";
        EXPECT_FALSE(fs::exists(dir.File("d.inp"))) << "the refused run built its description";
    }
    // Once the holder has gone, the model is free again.
    EXPECT_EQ(Tavisk(dir, "run model.inp --quiet").status, 0);
}

// Fault injection: the maps of results the run could not write, or of steps
// a failed run never completed, are refused; the complete steps are drawn
// marked; --force draws unvouched results with a warning.
TEST(RunFaults, MapsOfResultsTheRunDoesNotVouchForAreRefusedOrMarked)
{
    {
        TempDir dir;
        Small().WriteTo(dir.File("model.inp"));
        fs::create_directory(dir.File("model.f1"));
        ASSERT_NE(Tavisk(dir, "run model.inp --quiet").status, 0);
        fs::remove(dir.File("model.f1"));
        dir.Write("model.f1", "stale results of an earlier run\n");
        const TaviskResult plot = Tavisk(dir, "plot model.inp");
        EXPECT_EQ(plot.status, 1);
        EXPECT_TRUE(Has(plot.err, "could not write the result file")) << plot.err;
    }
    {
        // Step 2 holds a '0' code: the run fails in step 2 after step 1 is complete.
        TempDir dir;
        InpBuilder b = Small();
        b.code = [](int step, int, int, int) { return step == 2 ? '0' : 'A'; };
        b.WriteTo(dir.File("model.inp"));
        ASSERT_NE(Tavisk(dir, "run model.inp --quiet").status, 0);
        // The record limits the maps to step 1, which is drawn marked as a
        // failed run's; step 2 is refused: no map passes the failed run off
        // as complete.
        const TaviskResult last = Tavisk(dir, "plot model.inp -o last.png");
        EXPECT_EQ(last.status, 0) << last.err;
        EXPECT_TRUE(Has(last.err, "Results of a failed run")) << last.err;
        EXPECT_TRUE(Has(last.err, "steps 1 to 1 of 2 are complete")) << last.err;
        EXPECT_TRUE(fs::exists(dir.File("last.png")));
        const TaviskResult two = Tavisk(dir, "plot model.inp --step 2 -o two.png");
        EXPECT_EQ(two.status, 1);
        EXPECT_TRUE(Has(two.err, "step 2 was not completed")) << two.err;
        EXPECT_FALSE(fs::exists(dir.File("two.png")));
        const TaviskResult exported = Tavisk(dir, "export model.inp --format asc --column stress --step 2");
        EXPECT_EQ(exported.status, 1);
        EXPECT_FALSE(Has(exported.out, "step2")) << exported.out;
    }
    {
        // A finished run whose record is gone: refused, or drawn with a warning when forced.
        TempDir dir;
        Small().WriteTo(dir.File("model.inp"));
        ASSERT_EQ(Tavisk(dir, "run model.inp --quiet").status, 0);
        fs::remove(dir.File("model.run"));
        const TaviskResult refused = Tavisk(dir, "plot model.inp -o refused.png");
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(Has(refused.err, "--force")) << refused.err;
        EXPECT_NE(Tavisk(dir, "export model.inp --format vtk").status, 0);
        const TaviskResult forced = Tavisk(dir, "plot model.inp --force -o forced.png");
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_TRUE(Has(forced.err, "NOT VERIFIED")) << forced.err;
        EXPECT_TRUE(fs::exists(dir.File("forced.png")));
    }
}

TEST(RunFaults, SmallerCommandLineChecks)
{
    TempDir dir;
    Small(1).WriteTo(dir.File("model.inp"));
    ASSERT_EQ(Tavisk(dir, "run model.inp --quiet").status, 0);

    const TaviskResult version = Tavisk(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(Has(version.out, "tavisk ")) << version.out;

    for (const char* sf : {"0", "-1", "nan", "inf"}) {
        SCOPED_TRACE(sf);
        const TaviskResult r = Tavisk(dir, std::string("plot model.inp -o sf.png --sf-max ") + sf);
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(fs::exists(dir.File("sf.png")));
    }
    const TaviskResult tiff = Tavisk(dir, "plot model.inp -o map.tiff");
    EXPECT_EQ(tiff.status, 1);
    EXPECT_TRUE(Has(tiff.err, ".png, .jpg (or .jpeg), .pdf or .svg")) << tiff.err;
    const struct {
        const char* name;
        const char* magic;
    } formats[] = {{"map.PNG", "\x89PNG"}, {"map.jpg", "\xFF\xD8\xFF"}, {"map.pdf", "%PDF"}, {"map.svg", "<?xml"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(Tavisk(dir, std::string("plot model.inp -o ") + f.name).status, 0);
        EXPECT_EQ(ReadFile(dir.File(f.name)).rfind(f.magic, 0), 0u);
    }

    const TaviskResult exported = Tavisk(dir, "export model.inp --format vtk --output-folder new/deeper");
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(fs::exists(dir.File("new/deeper/model_seam1_step1.vti")));
}

// A model whose 40 steps each mine two more columns of a 100 x 100 grid:
// every step has work to do, so a run is still going when a test stops it
// after its first step.
InpBuilder Slow()
{
    InpBuilder b;
    b.nx = b.ny = 100;
    b.steps = 40;
    b.code = [](int step, int, int x, int y) { return x > 30 && x <= 30 + 2 * step && y > 30 && y <= 70 ? '1' : 'A'; };
    return b;
}

// `tavisk run model.inp --quiet` in `dir` as a child process, sent `signal`
// once the run record says a step is complete; returns the wait status.
int RunAndStopAfterAStep(const TempDir& dir, int signal)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        const int out = open("tavisk.stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("tavisk.stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execl(TAVISK_CLI_PATH, "tavisk", "run", "model.inp", "--quiet", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        const auto record = Record(dir);
        if (record && record->stepsComplete >= 1) break;
        if (waitpid(pid, nullptr, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the run ended (or never completed a step) before it could be stopped";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Ctrl-C and SIGTERM stop the run at its next safe point: a non-zero exit,
// the record "interrupted", the report says so.  SIGKILL leaves the record at
// "running" with nobody holding the lock, which readers take as interrupted.
// Either way the complete steps are drawn and exported marked, the others
// refused, and the next run starts afresh.
TEST(RunFaults, AStoppedRunKeepsItsCompleteStepsMarked)
{
    const struct {
        int signal;
        int exitStatus; // -1: killed by the signal
        RunRecord::Status onDisk;
    } cases[] = {
        {SIGINT, 130, RunRecord::Status::Interrupted},
        {SIGTERM, 143, RunRecord::Status::Interrupted},
        {SIGKILL, -1, RunRecord::Status::Running},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        TempDir dir;
        Slow().WriteTo(dir.File("model.inp"));
        const int status = RunAndStopAfterAStep(dir, c.signal);
        if (c.exitStatus < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.exitStatus);
            const std::string err = ReadFile(dir.File("tavisk.stderr"));
            EXPECT_TRUE(Has(err, " - RM4\n")) << err;
            EXPECT_TRUE(Has(ReadFile(dir.File("model.out")), "RUN INTERRUPTED"));
            EXPECT_FALSE(Has(ReadFile(dir.File("tavisk.stdout")), "Finished"));
        }
        const auto record = Record(dir);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, c.onDisk);
        const int k = record->stepsComplete;
        ASSERT_GE(k, 1);
        ASSERT_LT(k, 40);

        // A kill between writing a step and counting it in the record leaves
        // part of the next step in the file: still the same complete steps.
        std::ofstream(dir.File("model.f1"), std::ios::app | std::ios::binary) << std::string(1000, '7');

        const std::string complete = "steps 1 to " + std::to_string(k) + " of 40 are complete";
        const TaviskResult plot = Tavisk(dir, "plot model.inp -o last.png");
        EXPECT_EQ(plot.status, 0) << plot.err;
        EXPECT_TRUE(Has(plot.err, "interrupted run")) << plot.err;
        EXPECT_TRUE(Has(plot.err, complete)) << plot.err;
        EXPECT_TRUE(fs::exists(dir.File("last.png")));
        const TaviskResult next = Tavisk(dir, "plot model.inp -o next.png --step " + std::to_string(k + 1));
        EXPECT_EQ(next.status, 1);
        EXPECT_TRUE(Has(next.err, "was not completed")) << next.err;
        EXPECT_FALSE(fs::exists(dir.File("next.png")));
        const TaviskResult exported = Tavisk(dir, "export model.inp --format asc --column stress --step 1");
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_TRUE(Has(exported.err, complete)) << exported.err;

        // The next run rewrites the record as usual.
        InpBuilder quick;
        quick.WriteTo(dir.File("model.inp"));
        ASSERT_EQ(Tavisk(dir, "run model.inp --quiet").status, 0);
        const auto again = Record(dir);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, RunRecord::Status::Complete);
    }
}

// Memory that a model needs beyond what the process can have (here a limit
// of 400 MB of address space) is refused by name before it is allocated: a
// non-zero status, the tag, the record "failed", no "Finished".
TEST(RunFaults, WhatDoesNotFitInMemoryIsRefusedByName)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#else
    const struct {
        const char* name;
        std::function<void(TempDir&)> prepare;
        const char* message;
        const char* tag;
    } cases[] = {
        {"run grids of 9 million elements (over 500 MB; their codes, 9 MB, are read)",
         [](TempDir& d) {
             InpBuilder big;
             big.nx = big.ny = 3000;
             big.WriteTo(d.File("model.inp"));
         },
         "The run grids of the model model.inp (1 seam(s) of 3000 x 3000 elements) need ", "RM5"},
        {"a .top whose header claims 46340 x 46340 blocks (34 GB)",
         [](TempDir& d) {
             InpBuilder b = Small(1);
             b.topo = 1;
             b.WriteTo(d.File("model.inp"));
             d.Write("model.top", "1,2147395600, 50, 46340, 46340, -100, -100, 350\nx\ny\n350\n");
         },
         "The topographic grid of ./model.top (46340 x 46340 blocks) need ", "RTI2c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.prepare(dir);
        const TaviskResult r = Tavisk(dir, "run model.inp --quiet", "ulimit -v 400000;");
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
        EXPECT_TRUE(Has(r.err, std::string(" - ") + c.tag)) << r.err;
        EXPECT_FALSE(Has(r.out, "Finished")) << r.out;
        EXPECT_FALSE(fs::exists(dir.File("model.f1")));
        const auto record = Record(dir);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, RunRecord::Status::Failed);
    }
#endif
}

} // namespace

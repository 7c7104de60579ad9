// The bundled examples run on 1, 2, 3 and 7 threads, threading forced even
// where the grids are small, write the same files byte for byte: every result
// file and the report, whose running times are the only lines allowed to
// differ.  Two seams on two threads are solved at once, one seam per thread,
// and the thread whose seam is done sweeps half of the other's (three seams
// on two or three threads too); a solve that fails ends the run as on one
// thread.
#include "core/fatal_error.h"
#include "input/print_input.h"
#include "input/read_input.h"
#include "run/run_model.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every file a run of the example `inp` writes, by name, after running it in
// a fresh copy of its folder with `threads` threads.
std::map<std::string, std::string> RunExample(const fs::path& inp, int threads)
{
    TempDir dir;
    for (const auto& f : fs::directory_iterator(inp.parent_path()))
        if (f.is_regular_file() && f.path().extension() != ".md" && f.path().extension() != ".py")
            fs::copy_file(f.path(), dir.path() / f.path().filename());
    std::map<std::string, std::string> before;
    for (const auto& f : fs::directory_iterator(dir.path())) before[f.path().filename().string()] = "";
    CModelDat model;
    model.m_threads = threads;
    RunModelIn(model, (dir.path() / inp.filename()).string());
    std::map<std::string, std::string> files;
    for (const auto& f : fs::directory_iterator(dir.path())) {
        const std::string name = f.path().filename().string();
        if (before.count(name) == 0) files[name] = ReadFile(f.path().string());
    }
    return files;
}

// The report with its running times blanked: "N secs" in the text, the
// seconds columns of the profile tables (every field after the iterations)
// and of their total lines (every number after the first two).
std::string WithoutTimes(const std::string& report)
{
    static const std::regex seconds(R"([0-9.]+ (secs?))");
    static const std::regex totals(R"(^( *[0-9]+ +[0-9]+)[ 0-9]*$)");
    std::istringstream in(report);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '|') {
            std::size_t bar = 0;
            for (int n = 0; n < 3 && bar != std::string::npos; ++n) bar = line.find('|', bar + 1);
            if (bar != std::string::npos) line.resize(bar);
        } else {
            line = std::regex_replace(line, seconds, "# $1");
            line = std::regex_replace(line, totals, "$1");
        }
        out += line + "\n";
    }
    return out;
}

// Every file of `one` is in `many` with the same bytes (the report without
// its running times), and no other.
void ExpectSameFiles(const std::map<std::string, std::string>& one, const std::map<std::string, std::string>& many)
{
    ASSERT_EQ(many.size(), one.size());
    for (const auto& [name, bytes] : one) {
        SCOPED_TRACE(name);
        ASSERT_EQ(many.count(name), 1u);
        const bool report = fs::path(name).extension() == ".out";
        if (report) EXPECT_EQ(WithoutTimes(many.at(name)), WithoutTimes(bytes));
        else EXPECT_TRUE(many.at(name) == bytes) << "the file differs";
    }
}

TEST(ThreadedExamples, EveryFileIsTheSameForEveryThreadCount)
{
    setenv("TAVISK_FORCE_THREADS", "1", 1);
    int examples = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(TAVISK_SOURCE_DIR) / "examples")) {
        if (e.path().extension() != ".inp") continue;
        ++examples;
        SCOPED_TRACE(e.path().string());
        const auto one = RunExample(e.path(), 1);
        ASSERT_GE(one.size(), 2u); // the report and at least one result file
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(threads);
            ExpectSameFiles(one, RunExample(e.path(), threads));
        }
    }
    EXPECT_GE(examples, 4);
    unsetenv("TAVISK_FORCE_THREADS");
}

// More seams than threads: the threads take the seams in turn, and those
// with no seam left lend themselves to the solves still going.
TEST(SeamsBeside, ThreeSeamsOnTwoAndThreeThreadsWriteTheOneThreadFiles)
{
    setenv("TAVISK_FORCE_THREADS", "1", 1);
    TempDir dir;
    InpBuilder b = TwoSeamModel(30, 2);
    b.seams.push_back(InpBuilder::Seam{0, 0, -140, 2.5});
    b.code = [two = b.code](int step, int seam, int x, int y) { return two(step, seam == 3 ? 2 : seam, x, y); };
    const fs::path inp = b.WriteTo(dir.File("three_seams.inp"));
    const auto one = RunExample(inp, 1);
    ASSERT_EQ(one.count("three_seams.f3"), 1u);
    for (int threads : {2, 3}) {
        SCOPED_TRACE(threads);
        ExpectSameFiles(one, RunExample(inp, threads));
    }
    unsetenv("TAVISK_FORCE_THREADS");
}

// Notices that keep everything, SolveFinished calls included.
class KeptNotices : public RecordingNotices {
public:
    std::string finished;
    void SolveFinished(int step, int seam, int level, int iterations, long es1a) override
    {
        finished += Format("%i %i %i %i %li\n", step, seam, level, iterations, es1a);
    }
};

// How a run of `inp` on `threads` threads ended: its error (empty when it
// succeeded), its report without times and everything it told.
struct Ending {
    std::string error, report, console, finished;
    std::vector<std::string> boxes;
};

Ending RunEnding(const std::string& inp, int threads, int maxIterations, ProgressDisplay& display)
{
    KeptNotices notices;
    CModelDat model;
    model.m_threads = threads;
    model.m_pDlg = &display;
    model.m_pNotices = &notices;
    model.SetInputPath(inp);
    ReadInput(model);
    PrintInput(model);
    model.m_maxIterations = maxIterations;
    Ending e;
    try {
        RunModel(model, FastKernels());
    } catch (const FatalError& f) {
        e.error = f.IsQuit() ? "quit" : Format("%i: ", f.Status()) + f.Message();
    }
    e.report = WithoutTimes(ReadFile(model.m_outputPath));
    e.console = notices.console;
    e.finished = notices.finished;
    e.boxes = notices.boxes;
    return e;
}

// Sweeps of seam s's first solve in step 1, from the report.
int FirstSweeps(const std::string& report, int s)
{
    const std::string key = Format("Step 1, Seam %i, Level 3 - SOR took ", s);
    const auto p = report.find(key);
    return p == std::string::npos ? -1 : std::atoi(report.c_str() + p + key.size());
}

TEST(SeamsBeside, AFailedSolveEndsTheRunAsOnOneThread)
{
    setenv("TAVISK_FORCE_THREADS", "1", 1);
    TempDir dir;
    const std::string inp = TwoSeamModel(30, 2).WriteTo(dir.File("two_seams.inp"));
    SilentDisplay display;
    const Ending whole = RunEnding(inp, 1, 5000, display);
    ASSERT_EQ(whole.error, "");
    const int n1 = FirstSweeps(whole.report, 1), n2 = FirstSweeps(whole.report, 2);
    ASSERT_GT(n1, 1);
    ASSERT_GT(n2, 1);
    ASSERT_NE(n1, n2); // so that one of the limits below fails one seam's solve and not the other's
    // With the limit at a seam's sweep count that solve fails (SOR1): the
    // seam that needs fewer sweeps fails with the other, or alone, and the
    // other fails alone.
    for (int limit : {n1, n2}) {
        SCOPED_TRACE(limit);
        const Ending one = RunEnding(inp, 1, limit, display);
        const Ending two = RunEnding(inp, 2, limit, display);
        EXPECT_NE(one.error.find("SOR1"), std::string::npos) << one.error;
        EXPECT_EQ(two.error, one.error);
        EXPECT_EQ(two.report, one.report);
        EXPECT_EQ(two.console, one.console);
        EXPECT_EQ(two.finished, one.finished);
        EXPECT_EQ(two.boxes, one.boxes);
    }
    unsetenv("TAVISK_FORCE_THREADS");
}

// The user's stop reaches the run from the calling thread's display, whether
// it is solving a seam or waiting for the other thread's: the run ends with
// the stop itself and no thread is left solving.
TEST(SeamsBeside, TheUsersStopEndsEverySolve)
{
    setenv("TAVISK_FORCE_THREADS", "1", 1);
    TempDir dir;
    const std::string inp = TwoSeamModel(30, 2).WriteTo(dir.File("two_seams.inp"));
    for (int call : {1, 2, 5, 20}) {
        SCOPED_TRACE(call);
        RecordingDisplay display;
        display.quitAtElapsedCall = call;
        EXPECT_EQ(RunEnding(inp, 2, 5000, display).error, "quit");
    }
    unsetenv("TAVISK_FORCE_THREADS");
}

} // namespace

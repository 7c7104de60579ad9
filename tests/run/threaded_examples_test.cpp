// The bundled examples run on 1, 2, 3 and 7 threads, threading forced even
// where the grids are small, write the same files byte for byte: every result
// file and the report, whose running times are the only lines allowed to
// differ.
#include "support/temp_dir.h"
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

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
            const auto many = RunExample(e.path(), threads);
            ASSERT_EQ(many.size(), one.size());
            for (const auto& [name, bytes] : one) {
                SCOPED_TRACE(name);
                ASSERT_EQ(many.count(name), 1u);
                const bool report = fs::path(name).extension() == ".out";
                if (report) EXPECT_EQ(WithoutTimes(many.at(name)), WithoutTimes(bytes));
                else EXPECT_TRUE(many.at(name) == bytes) << "the file differs";
            }
        }
    }
    EXPECT_GE(examples, 4);
    unsetenv("TAVISK_FORCE_THREADS");
}

} // namespace

// A whole run with the fast kernels against the same run with the literal
// kernels of the test tree (LiteralKernels): two n x n seams 60 m and 100 m deep
// (10 m elements), room-and-pillar workings in the upper seam over longwall
// panels mined in two advances in the lower one, surface effects and remote
// strains on, three steps.  The result files of both runs must agree to five
// significant digits; the counters give the two run times and their ratio.
//
// The second argument is the fast run's thread count (the literal kernels
// have one); the literal run is made once per grid and process and its time
// reused for every thread count.  It takes about a minute of CPU time at
// 100 x 100, five at 200 x 200 and, estimated, over twenty at 300 x 300 (its
// remote displacements cost the fourth power of the grid side):
//
//   tavisk_bench --benchmark_filter='WholeRun/100/'
//   tavisk_bench --benchmark_filter='WholeRun/300/threads:1'
#include "core/fatal_error.h"
#include "support/temp_dir.h"
#include "support/whole_run.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The literal run of one grid: its folder (kept for the comparisons), time
// and sweeps.
struct LiteralRun {
    TempDir dir;
    double seconds = 0;
    long sweeps = 0;
};

const LiteralRun& Literal(int n, const InpBuilder& model)
{
    static std::map<int, std::unique_ptr<LiteralRun>> runs;
    std::unique_ptr<LiteralRun>& run = runs[n];
    if (!run) {
        auto made = std::make_unique<LiteralRun>();
        CModelDat literal;
        const auto t0 = std::chrono::steady_clock::now();
        made->sweeps = RunModelIn(literal, model.WriteTo(made->dir.File("two_seams.inp")), LiteralKernels());
        made->seconds = Seconds(t0);
        run = std::move(made);
    }
    return *run;
}

void BM_WholeRun(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
    const InpBuilder model = TwoSeamModel(n, 3);
    for (auto _ : state) {
        TempDir fastDir;
        const std::string fastInp = model.WriteTo(fastDir.File("two_seams.inp"));
        double fastSeconds = 0, literalSeconds = 0;
        long fastSweeps = 0, literalSweeps = 0;
        const TempDir* literalFolder = nullptr;
        try {
            CModelDat fast;
            fast.m_threads = threads;
            auto t0 = std::chrono::steady_clock::now();
            fastSweeps = RunModelIn(fast, fastInp);
            fastSeconds = Seconds(t0);
            const LiteralRun& literal = Literal(n, model);
            literalSeconds = literal.seconds;
            literalSweeps = literal.sweeps;
            literalFolder = &literal.dir;
        } catch (const FatalError& e) {
            state.SkipWithError(("the run failed: " + e.Message()).c_str());
            return;
        }
        const std::string times = Format("fast run %.3g s, literal run %.4g s, ratio %.1f", fastSeconds,
                                         literalSeconds, literalSeconds / fastSeconds);
        std::fprintf(stderr, "WholeRun/%d/%d: %s\n", n, threads, times.c_str());
        const std::vector<std::string> names = ResultFileNames(fastDir.path().string());
        if (names.empty() || names != ResultFileNames(literalFolder->path().string())) {
            state.SkipWithError(("the two runs wrote different result files; " + times).c_str());
            return;
        }
        std::string diffs;
        for (const std::string& name : names) {
            const std::string diff = CompareResultFiles(fastDir.File(name), literalFolder->File(name));
            if (!diff.empty()) diffs += (diffs.empty() ? "" : "; ") + diff;
        }
        if (!diffs.empty()) {
            state.SkipWithError(("result files differ: " + diffs + "; " + times).c_str());
            return;
        }
        state.counters["fast_s"] = fastSeconds;
        state.counters["literal_s"] = literalSeconds;
        state.counters["ratio"] = literalSeconds / fastSeconds;
        state.counters["sor_fast"] = static_cast<double>(fastSweeps);
        state.counters["sor_literal"] = static_cast<double>(literalSweeps);
        state.counters["files"] = static_cast<double>(names.size());
    }
}
BENCHMARK(BM_WholeRun)
    ->ArgsProduct({{100, 150, 200, 300}, {1, 2}})
    ->ArgNames({"", "threads"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

// Timings of the seam solver's hot loops, and the production kernels against
// the literal loops of the test tree side by side.  At the end the program
// prints the speed-up of each fast/literal pair of the run, from the fastest
// repetition of each (CPU time).
//
//   tavisk_bench                                   everything (the two literal
//                                                  projections take about 75 s)
//   tavisk_bench --benchmark_filter=SorSweep400 --benchmark_repetitions=25
#include "support/grid_fill.h"
#include "core/model_dat.h"
#include "solver/element_stress.h"
#include "solver/law_table.h"
#include "solver/seam_solve.h"
#include "solver/transfer.h"
#include "solver/sor_kernel.h"
#include "solver/sweep_pipeline.h"
#include "support/recording_display.h"
#include "support/reference_kernels.h"

#include <benchmark/benchmark.h>
#include "core/threads.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A mined panel's convergence profile: up to 5 cm in a rectangle, tapering off.
DMatrix PanelConvergence(int nx, int ny)
{
    DMatrix g = Grid(nx, ny);
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            const double x = (i - 0.5) / nx - 0.5, y = (j - 0.5) / ny - 0.5;
            g[i][j] = 0.05 * std::exp(-8 * (x * x + 2 * y * y)) * (1 + 0.1 * std::sin(0.3 * i));
        }
    return g;
}

// A model of one n x n seam in meters and Pascals: room-and-pillar workings
// in strain-softening coal on the west, a longwall gob (strain-hardening and
// bi-linear gob) in the middle, elastic-plastic and linear elastic coal on the
// east, mined-out rooms between the pillars.
struct SeamModel {
    CModelDat m;
    SilentDisplay dlg;
    RecordingNotices notices;
    DMatrix disp, stress, overburden, mirror, interseam;
    CMatrix codes;
    std::FILE* report = nullptr;
    int n;
    double width = 1.0, thickness = 2.5;

    SeamSolve Solve()
    {
        SeamSolve solve;
        solve.disp = disp;
        solve.codes = codes;
        solve.seam = 1;
        solve.nx = solve.ny = n;
        solve.width = width;
        solve.thickness = thickness;
        solve.loads = {stress, overburden, mirror, interseam};
        return solve;
    }

    explicit SeamModel(int size) : n(size)
    {
        m.m_pDlg = &dlg;
        m.m_pNotices = &notices;
        m.m_numX = m.m_numY = n;
        m.m_numSeams = 1;
        m.m_elasticModulus = 2e10;
        m.m_layerFactor = 8.0;
        m.m_relaxFactor = 1.8;
        m.m_convergence = 1e-7;
        m.m_maxIterations = 1000000;
        m.m_bcSouth = m.m_bcWest = 1;
        auto set = [&](int k, int type, std::vector<double> p) {
            m.m_materialType[k] = type;
            for (int q = 0; q < 5; ++q) m.m_materialProps[k][q] = p[q];
        };
        set(0, 2, {2e7, 0.006, 8e6, 0.02, 0.25});  // A strain-softening coal
        set(1, 3, {2.5e7, 0.008, 1e8, 0.25, 0});   // B elastic-plastic coal
        set(2, 1, {3e9, 1e9, 0, 0, 0});            // C linear elastic coal
        set(3, 5, {5e6, 1e9, 2.5e7, 1.5, 0.25});   // D strain-hardening gob
        set(4, 4, {1e6, 0.1, 5e8, 1.5, 0.25});     // E bi-linear gob
        set(5, 6, {1e8, 0, 1.5, 0, 0});            // F linear elastic gob
        disp.Allocate(0, n + 1, 0, n + 1);
        disp.Fill(0.0);
        for (DMatrix* g : {&stress, &overburden, &mirror, &interseam}) {
            g->Allocate(1, n, 1, n);
            g->Fill(0.0);
        }
        overburden.Fill(1e7);
        codes.Allocate(1, n, 1, n);
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                char c;
                if (i <= n / 3) c = ((i % 12) < 4 || (j % 12) < 4) ? '1' : 'A';
                else if (i <= 2 * n / 3) c = (j % 20 < 15) ? 'D' : ((j % 20 < 18) ? 'E' : 'F');
                else c = (j % 40 < 30) ? 'B' : 'C';
                codes[i][j] = c;
            }
        }
        report = std::fopen("/dev/null", "w");
    }
    ~SeamModel() { std::fclose(report); }
    SeamModel(const SeamModel&) = delete;
    SeamModel& operator=(const SeamModel&) = delete;
};

void BM_SeamSOR_Solve200(benchmark::State& state)
{
    SeamModel s(200);
    int sweeps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.disp.Fill(0.0);
        s.stress.Fill(0.0);
        state.ResumeTiming();
        sweeps = SeamSOR(s.m, s.Solve(), s.report);
    }
    state.counters["sweeps"] = sweeps;
}
BENCHMARK(BM_SeamSOR_Solve200)->Unit(benchmark::kMillisecond)->Iterations(3);

// A seam of mixed materials made partly converged by `warmSweeps` SOR sweeps
// (so that every law branch is met), with what one sweep with the laws needs.
struct WarmSeam {
    SeamModel s;
    tavisk::sor::LawTable table;
    tavisk::sor::Constants k;
    tavisk::sor::Loads loads;
    tavisk::sor::Largest largest;
    tavisk::sor::BandSplit split; // kept from sweep to sweep, as a solve keeps it

    WarmSeam(benchmark::State& state, int n, int warmSweeps) : s(n)
    {
        s.m.m_maxIterations = warmSweeps;
        try {
            SeamSOR(s.m, s.Solve(), s.report);
        } catch (const FatalError&) { // the iteration limit: the state is what we want
        }
        if (!tavisk::sor::BuildLawTable(s.m, s.m, s.notices, s.codes, n, n, table)) state.SkipWithError("bad codes");
        k = tavisk::sor::MakeConstants(s.m.m_relaxFactor, s.m.m_layerFactor, s.m.m_elasticModulus, s.width);
        loads = {s.stress, s.overburden, s.mirror, s.interseam};
        tavisk::sor::MarkZeroLoads(loads, n, n); // as the solver does
    }
    // One sweep with the laws inside it, on `threads` threads.
    void Sweep(int threads = 1)
    {
        ApplyBoundaryConditions(s.m, s.disp);
        auto contact = [&](int i, int j) { ReportRoofFloorContact(s.m, s.notices, i, j); };
        tavisk::sor::SweepWithLaws(s.disp, loads, s.n, s.n, k, nullptr, table, s.thickness, s.m.m_elasticModulus,
                                   largest, contact, threads, &split);
        benchmark::DoNotOptimize(largest.m);
        s.notices.console.clear();
    }
};

// One sweep of a 400 x 400 seam: the literal two passes against the sweep
// with the laws inside it.
void SorSweep400(benchmark::State& state, bool literal)
{
    WarmSeam w(state, 400, 200);
    SeamModel& s = w.s;
    int X = 0, Y = 0;
    for (auto _ : state) {
        if (literal) {
            reference::ElementStress(s.m, s.disp, s.stress, s.codes, s.thickness);
            benchmark::DoNotOptimize(reference::Sweep(s.m, s.disp, 400, 400, s.width, s.stress, s.overburden,
                                                      s.mirror, s.interseam, false, X, Y));
            s.notices.console.clear();
        } else {
            w.Sweep();
        }
    }
}
void BM_SorSweep400_Literal(benchmark::State& state) { SorSweep400(state, true); }
void BM_SorSweep400_Fast(benchmark::State& state) { SorSweep400(state, false); }
BENCHMARK(BM_SorSweep400_Literal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SorSweep400_Fast)->Unit(benchmark::kMicrosecond);

// The sweep alone, the element stresses given: what the laws add to a sweep.
void BM_SorSweep400_SweepOnly(benchmark::State& state)
{
    SeamModel s(400);
    const tavisk::sor::Constants k =
        tavisk::sor::MakeConstants(s.m.m_relaxFactor, s.m.m_layerFactor, s.m.m_elasticModulus, s.width);
    const tavisk::sor::Loads loads{s.stress, s.overburden, s.mirror, s.interseam};
    tavisk::sor::Largest largest;
    for (auto _ : state) {
        tavisk::sor::SweepTwoPass(s.disp, loads, 400, 400, k, nullptr, largest);
        benchmark::DoNotOptimize(largest.m);
    }
}
BENCHMARK(BM_SorSweep400_SweepOnly)->Unit(benchmark::kMicrosecond);

// One sweep of a 600 x 600 seam with the laws on 1 and 2 threads, wall clock:
// the pipelined wavefront against the one-thread sweep.
void BM_SorSweep600_Threads(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    WarmSeam w(state, 600, 100);
    for (auto _ : state) w.Sweep(threads);
}
// Two seams of n x n, one sweep each, one after the other (threads 1) or at
// once on two threads, each seam on one: what solving seams together gains
// over the wavefront, which splits one seam.
void BM_TwoSeamsAtOnce(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    WarmSeam a(state, n, 100), b(state, n, 100);
    const bool together = state.range(1) == 2;
    for (auto _ : state) {
        if (together) tavisk::threads::SharedTeam().Run(2, [&](int p) { (p == 0 ? a : b).Sweep(1); });
        else {
            a.Sweep(1);
            b.Sweep(1);
        }
    }
}
BENCHMARK(BM_TwoSeamsAtOnce)->ArgsProduct({{200, 400, 600, 800, 1000}, {1, 2}})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SorSweep600_Threads)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Twenty sweeps of a 600 x 600 seam with the laws, as a solve runs them: one
// after another on one thread, or on two threads pipelined from sweep to
// sweep by column halves (SweepPipeline), as the solver does on two threads.
void BM_SorPipeline600_Threads(benchmark::State& state)
{
    constexpr int kSweeps = 20;
    const bool pipelined = state.range(0) == 2;
    WarmSeam w(state, 600, 100);
    tavisk::sor::SweepPipeline pipeline(600);
    SeamModel& s = w.s;
    const int edges[4] = {s.m.m_bcNorth, s.m.m_bcEast, s.m.m_bcSouth, s.m.m_bcWest};
    auto contact = [&](int i, int j) { ReportRoofFloorContact(s.m, s.notices, i, j); };
    for (auto _ : state) {
        if (pipelined) {
            pipeline.Run(s.disp, w.loads, 600, w.k, nullptr, edges, w.table, s.thickness, s.m.m_elasticModulus,
                         w.largest, contact, [] { return true; }, kSweeps);
            s.notices.console.clear();
        } else {
            for (int n = 0; n < kSweeps; ++n) w.Sweep(1);
        }
    }
}
BENCHMARK(BM_SorPipeline600_Threads)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);

struct Projection {
    CModelDat m;
    SilentDisplay dlg;
    RecordingNotices notices;
    Projection()
    {
        m.m_pDlg = &dlg;
        m.m_pNotices = &notices;
        m.m_elasticModulus = 2e10;
        m.m_layerFactor = 8.0;
        m.m_threads = 1; // the fast/literal ratios compare one thread with one
    }
};

// Level-0 interseam projection of a 200 x 200 seam onto another 20 element
// widths below it, on 1 and 2 threads (wall clock).
void BM_InterseamStress_Level0_200(benchmark::State& state)
{
    Projection p;
    p.m.m_threads = static_cast<int>(state.range(0));
    DMatrix src = PanelConvergence(200, 200), dst = Grid(200, 200);
    for (auto _ : state) {
        InterseamStress(p.m, p.m, p.dlg, tavisk::projection::Grid{src, 200, 200, 1.0, 0.0, 0.0}, tavisk::projection::Grid{dst, 200, 200, 1.0, 0.0, 0.0}, 20.0, false);
        benchmark::DoNotOptimize(dst[100][100]);
    }
}
BENCHMARK(BM_InterseamStress_Level0_200)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Level 0, 300 x 300 onto 300 x 300, |h| = 50 element widths.
void Interseam300(benchmark::State& state, bool literal)
{
    Projection p;
    DMatrix src = PanelConvergence(300, 300), dst = Grid(300, 300);
    for (auto _ : state) {
        if (literal) reference::InterseamStress(p.m, p.dlg, src, 300, 300, 1.0, 0.0, 0.0, dst, 300, 300, 1.0, 0.0, 0.0, 50.0, 0);
        else InterseamStress(p.m, p.m, p.dlg, tavisk::projection::Grid{src, 300, 300, 1.0, 0.0, 0.0}, tavisk::projection::Grid{dst, 300, 300, 1.0, 0.0, 0.0}, 50.0, false);
        benchmark::DoNotOptimize(dst[150][150]);
    }
}
void BM_InterseamStress300_Literal(benchmark::State& state) { Interseam300(state, true); }
void BM_InterseamStress300_Fast(benchmark::State& state) { Interseam300(state, false); }
BENCHMARK(BM_InterseamStress300_Literal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InterseamStress300_Fast)->Unit(benchmark::kMillisecond);

// 200 x 200 onto 200 x 200, 30 element widths apart.
void Remote200(benchmark::State& state, bool literal)
{
    Projection p;
    DMatrix src = PanelConvergence(200, 200), dst = Grid(200, 200);
    for (auto _ : state) {
        if (literal) reference::RemoteDisplacements(p.m, p.dlg, p.notices, src, 200, 200, 1.0, 0.0, 0.0, dst, 200, 200, 1.0, 0.0, 0.0, 30.0, 0);
        else RemoteDisplacements(p.m, p.m, p.dlg, p.notices, tavisk::projection::Grid{src, 200, 200, 1.0, 0.0, 0.0}, tavisk::projection::Grid{dst, 200, 200, 1.0, 0.0, 0.0}, 30.0, false);
        benchmark::DoNotOptimize(dst[100][100]);
        p.notices.console.clear();
    }
}
void BM_RemoteDisplacements200_Literal(benchmark::State& state) { Remote200(state, true); }
void BM_RemoteDisplacements200_Fast(benchmark::State& state) { Remote200(state, false); }
BENCHMARK(BM_RemoteDisplacements200_Literal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RemoteDisplacements200_Fast)->Unit(benchmark::kMillisecond);

// The same on 1 and 2 threads (wall clock).
void BM_RemoteDisplacements200_Threads(benchmark::State& state)
{
    Projection p;
    p.m.m_threads = static_cast<int>(state.range(0));
    DMatrix src = PanelConvergence(200, 200), dst = Grid(200, 200);
    for (auto _ : state) {
        RemoteDisplacements(p.m, p.m, p.dlg, p.notices, tavisk::projection::Grid{src, 200, 200, 1.0, 0.0, 0.0}, tavisk::projection::Grid{dst, 200, 200, 1.0, 0.0, 0.0}, 30.0, false);
        benchmark::DoNotOptimize(dst[100][100]);
        p.notices.console.clear();
    }
}
BENCHMARK(BM_RemoteDisplacements200_Threads)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Console output as usual, plus the shortest CPU time per iteration of every
// benchmark over its repetitions (the machine may be shared: the fastest
// repetition is the one least disturbed), so the fast/literal pairs can be
// compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> wall; // by function name and argument, e.g. "BM_SorSweep600_Threads/2"
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
            const std::string key = r.run_name.function_name + "/" + r.run_name.args;
            const double w = r.real_accumulated_time / static_cast<double>(r.iterations);
            if (wall.count(key) == 0 || w < wall[key]) wall[key] = w;
            const double t = r.cpu_accumulated_time / static_cast<double>(r.iterations);
            const std::string name = r.run_name.function_name;
            const auto it = seconds.find(name);
            if (it == seconds.end() || t < it->second) seconds[name] = t;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, t] : reporter.seconds) std::printf("  fastest %-34s %.4g s\n", name.c_str(), t);
    std::printf("\nSpeed-up of the production kernels over the literal loops:\n");
    for (const char* name : {"BM_SorSweep400", "BM_InterseamStress300", "BM_RemoteDisplacements200"}) {
        const auto lit = reporter.seconds.find(std::string(name) + "_Literal");
        const auto fast = reporter.seconds.find(std::string(name) + "_Fast");
        if (lit == reporter.seconds.end() || fast == reporter.seconds.end() || fast->second <= 0) continue;
        std::printf("  %-28s %10.1f x  (CPU time per call: literal %.4g s, fast %.4g s)\n", name, lit->second / fast->second,
                    lit->second, fast->second);
    }
    std::printf("\n2 threads against 1 (wall clock):\n");
    for (const char* name : {"BM_SorSweep600_Threads", "BM_SorPipeline600_Threads", "BM_InterseamStress_Level0_200",
                             "BM_RemoteDisplacements200_Threads"}) {
        const auto one = reporter.wall.find(std::string(name) + "/1");
        const auto two = reporter.wall.find(std::string(name) + "/2");
        if (one == reporter.wall.end() || two == reporter.wall.end() || !(two->second > 0)) continue;
        std::printf("  %-34s %6.2f x  (%.4g s, %.4g s)\n", name, one->second / two->second, one->second, two->second);
    }
    benchmark::Shutdown();
    return 0;
}

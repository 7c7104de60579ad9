// Writing a step of a result file and reading it back, on 1 and 2 threads:
// one 600 x 600 seam with the four columns of a model with surface effects
// (the 600-square performance model), every value a different number.
//
//   tavisk_bench --benchmark_filter=ResultFile --benchmark_repetitions=5
#include "core/model_dat.h"
#include "input/setup_units.h"
#include "reports/result_files.h"
#include "results/result_file.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kSide = 600;

// A one-step model with its grids filled, writing into its own folder.
struct StepModel {
    TempDir dir;
    RecordingNotices notices;
    SilentDisplay display;
    CModelDat m;

    StepModel()
    {
        m.m_pNotices = &notices;
        m.m_pDlg = &display;
        m.SetInputPath(dir.File("bench.inp"));
        m.m_unitSystem = 3;
        m.m_numSeams = 1;
        m.m_numX = m.m_numY = kSide;
        m.m_numSteps = 1;
        m.m_elementWidth = 10;
        m.m_surfaceEffects = 1;
        SetupUnits(m, m, m);
        m.InitializeData();
        for (int x = 1; x <= kSide; ++x)
            for (int y = 1; y <= kSide; ++y) {
                const double r = std::hypot(x - 300.5, y - 250.5);
                m.m_disp[1][x][y] = 0.3 / (1 + r * r / 900);
                m.m_seamStress[1][x][y] = 2.5e6 + 3e7 * std::exp(-r / 40) + x * 13.7 + y;
                m.m_overburdenGrid[1][x][y] = 2.5e6 + y * 0.01;
                m.m_mirrorStress[1][x][y] = 2300 + std::sin(x * 0.1) * 4000 + y;
            }
    }
};

StepModel& Model()
{
    static const std::unique_ptr<StepModel> model = std::make_unique<StepModel>();
    return *model;
}

void BM_ResultFileWrite(benchmark::State& state)
{
    StepModel& s = Model();
    s.m.m_threads = static_cast<int>(state.range(0));
    for (auto _ : state) PrintElementStress(s.m, 1);
}

void BM_ResultFileRead(benchmark::State& state)
{
    StepModel& s = Model();
    s.m.m_threads = 1;
    PrintElementStress(s.m, 1);
    const ResultFile file = ResultFile::Open(s.dir.File("bench.f1"));
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(file.ReadStep(1, threads));
}

BENCHMARK(BM_ResultFileWrite)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResultFileRead)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// What this machine's cores can give several threads, as a yardstick for the
// threaded kernels' speed-ups.  Each thread runs the same fixed amount of
// arithmetic that keeps a core's floating-point units busy (eight independent
// multiply-add chains in registers, no memory traffic); the time of N threads
// over the time of one is how much wall time N such threads cost.  With N
// real cores it stays near 1; when the "cores" are hardware threads of one
// core (or the machine's share of its host is one core), it approaches N,
// and no threaded kernel that is limited by arithmetic can gain there.
//
//   tavisk_bench --benchmark_filter=MachineArithmetic
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

double Arithmetic(long n)
{
    double a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (long i = 0; i < n; ++i)
        for (double& x : a) x = x * 0.9999999 + 0.5;
    double s = 0;
    for (double x : a) s += x;
    return s;
}

void BM_MachineArithmetic(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    constexpr long kSteps = 20'000'000;
    for (auto _ : state) {
        std::vector<double> sums(static_cast<std::size_t>(threads));
        std::vector<std::thread> team;
        for (int t = 1; t < threads; ++t) team.emplace_back([&sums, t] { sums[t] = Arithmetic(kSteps); });
        sums[0] = Arithmetic(kSteps);
        for (std::thread& t : team) t.join();
        benchmark::DoNotOptimize(sums.data());
    }
    state.counters["work_per_s"] = benchmark::Counter(static_cast<double>(threads) * kSteps * 8 * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineArithmetic)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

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
//
// And what handing data from one core to another costs: two threads pass one
// cache line back and forth (each waits for the other's store, then stores),
// and the time per round trip is two transfers of a line between the cores.
// The row bands of the threaded sweep pay such transfers at every block of
// columns, the pipelined column halves once a sweep (sweep_pipeline.h).
//
//   tavisk_bench --benchmark_filter=CacheLineRoundTrip
#include "core/threads.h"

#include <benchmark/benchmark.h>

#include <atomic>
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

// 100000 round trips of one cache line between two threads; the counter
// round_trip is the seconds per round trip (printed as, say, "107n": 107 ns).
// A waiting thread yields after a short spin (SpinUntil), so on one core the
// benchmark ends too, with the cost of a switch between threads instead.
void BM_CacheLineRoundTrip(benchmark::State& state)
{
    constexpr int kTrips = 100'000;
    struct alignas(64) Line {
        std::atomic<int> turn{0};
    };
    for (auto _ : state) {
        Line line;
        auto turnIs = [&line](int t) { return line.turn.load(std::memory_order_acquire) == t; };
        std::thread other([&] {
            for (int n = 0; n < kTrips; ++n) {
                tavisk::threads::SpinUntil([&] { return turnIs(2 * n + 1); });
                line.turn.store(2 * n + 2, std::memory_order_release);
            }
        });
        for (int n = 0; n < kTrips; ++n) {
            line.turn.store(2 * n + 1, std::memory_order_release);
            tavisk::threads::SpinUntil([&] { return turnIs(2 * n + 2); });
        }
        other.join();
    }
    state.counters["round_trip"] = benchmark::Counter(static_cast<double>(kTrips) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CacheLineRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

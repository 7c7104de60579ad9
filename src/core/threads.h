// A fixed team of worker threads that runs one function over a few parts of
// a job at once, and the rule that says how many parts a job gets.
//
// Run(n, f) calls f(0) on the calling thread (the coordinator) and f(1) ..
// f(n - 1) on the workers, and returns once every part has returned.  Only
// the coordinator may talk to the progress display and the notices: a part
// that is not part 0 never calls them.  A part that throws does not stop the
// others; Run rethrows the exception of the lowest-numbered part after every
// part has finished, so nothing is left touching the caller's data.
//
// Results must not depend on the number of parts: every kernel that uses the
// team splits its work so that each number is computed by the same operations
// in the same order as on one thread (see the kernels' headers).
//
// Workers wait for work by spinning briefly and then sleeping on an atomic,
// because SOR runs thousands of short parallel sweeps and a condition variable
// wake-up per sweep would cost as much as a small sweep.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavisk::threads {

// The number of hardware threads (at least 1).
int HardwareThreads();

// True when TAVISK_FORCE_THREADS is set to a value other than "0": every
// kernel then uses the requested thread count even on grids too small for it
// to pay, so that tests can exercise the threaded code on small models.
bool Forced();

// Parts for a job of `items` independent pieces of `work` each costing about
// the same: the requested count (0: every hardware thread), no more than
// items, and (unless forced) no more than leave each part at least
// `minWorkPerPart` of `work`.  At least 1.
int PartsFor(int requested, long long items, double work, double minWorkPerPart);

// Split of 1..n into `parts` nearly equal consecutive ranges: part k gets
// First(k) .. First(k + 1) - 1.
struct Split {
    int n = 0, parts = 1;
    int First(int k) const { return 1 + static_cast<int>(static_cast<long long>(n) * k / parts); }
    int Last(int k) const { return First(k + 1) - 1; }
};

class Team {
public:
    Team() = default;
    ~Team();
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // Runs f(0) .. f(n - 1) as above; n <= 1 runs f(0) inline.  One job at a
    // time: a second caller waits for the first job to finish.  Must not be
    // called from inside a part.
    void Run(int n, const std::function<void(int)>& f);

    // The most parts any job had since the last call (at least 1), and start
    // counting again: the number of threads a run actually used.
    int TakePeak();

private:
    struct Worker;
    void Grow(int workers);
    void WorkerLoop(Worker& w);

    std::mutex m_jobMutex;
    std::vector<std::unique_ptr<Worker>> m_workers;
    const std::function<void(int)>* m_job = nullptr;
    std::atomic<int> m_pending{0};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_peak{1};
};

// Threads of one Team::Run that have run out of work of their own, lent to
// parts that still have some they can split in two.  Two seams solved at once
// rarely need the same number of sweeps: the thread whose seam converged
// first would wait for the other's, and lent to it, it sweeps half its grid.
//
// A part with nothing left calls Lend, which waits for a job and runs its
// part 1.  A part with work calls Borrow and, when that took a waiting
// thread, RunPair(f), which runs f(0) on the calling thread and f(1) on the
// borrowed one and returns once both have returned; it rethrows as Team::Run
// does (part 0's exception first).  A borrowed thread waits for its job and
// cannot leave before it has run it, so RunPair never waits for a thread that
// has gone.  Close, once every part's own work has ended, lets the waiting
// threads go.
class Lenders {
public:
    // Waits for a job and runs its part 1 (true); returns true with nothing
    // run at `until` unless this thread is borrowed, and false once closed.
    bool Lend(std::chrono::steady_clock::time_point until);
    // Lends until closed.
    void LendUntilClosed()
    {
        while (Lend(std::chrono::steady_clock::time_point::max())) {
        }
    }
    // Whether some thread is waiting in Lend and not yet borrowed (a hint
    // for a look before Borrow, which takes the lock).
    bool Free() const { return m_free.load(std::memory_order_relaxed) > 0; }
    // Takes a waiting thread for one RunPair; false when none is free.
    bool Borrow();
    // Runs f(0) here and f(1) on the thread that Borrow took.
    void RunPair(const std::function<void(int)>& f);
    // Every part's own work has ended: Lend returns false from now on.
    void Close();

private:
    struct Job {
        const std::function<void(int)>* f = nullptr;
        std::atomic<bool> done{false};
        std::exception_ptr error;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<int> m_free{0};      // threads in Lend that are not borrowed
    int m_borrowed = 0;              // borrowed threads whose job has not come
    std::vector<Job*> m_jobs;        // handed over and not yet taken
    std::atomic<bool> m_posted{false}; // m_jobs is not empty (for the spin)
    std::atomic<bool> m_closed{false}; // written under m_mutex; read bare by the spin
};

// The process's team, shared by every run (workers are started when first
// needed and kept until the program ends).
Team& SharedTeam();

// Spins until pred() is true, yielding the processor after a while so that a
// waiting thread does not starve the one it waits for when there are more
// threads than cores.
template <class Pred>
inline void SpinUntil(Pred pred)
{
    for (int n = 0; !pred(); ++n) {
        if (n < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
}

// A barrier for the parts of one Team::Run: every part calls Wait the same
// number of times, and Wait returns once every part has reached that call.
// It returns false instead (at once or while waiting) when `stop` is set, so
// that the other parts do not wait for a part that has thrown.
class PartBarrier {
public:
    explicit PartBarrier(int parts) : m_parts(parts) {}
    bool Wait(const std::atomic<bool>& stop)
    {
        if (m_parts <= 1) return !stop.load(std::memory_order_relaxed);
        const int generation = m_generation.load(std::memory_order_acquire);
        if (m_arrived.fetch_add(1, std::memory_order_acq_rel) == m_parts - 1) {
            m_arrived.store(0, std::memory_order_relaxed);
            m_generation.store(generation + 1, std::memory_order_release);
        } else {
            SpinUntil([&] {
                return m_generation.load(std::memory_order_acquire) != generation ||
                       stop.load(std::memory_order_relaxed);
            });
        }
        return !stop.load(std::memory_order_relaxed);
    }

private:
    alignas(64) std::atomic<int> m_arrived{0};
    alignas(64) std::atomic<int> m_generation{0};
    int m_parts;
};

} // namespace tavisk::threads

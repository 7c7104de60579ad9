#include "core/threads.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tavisk::threads {

int HardwareThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

bool Forced()
{
    const char* v = std::getenv("TAVISK_FORCE_THREADS");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

int PartsFor(int requested, long long items, double work, double minWorkPerPart)
{
    long long n = requested > 0 ? requested : HardwareThreads();
    n = std::min(n, items);
    if (!Forced() && minWorkPerPart > 0) n = std::min(n, static_cast<long long>(work / minWorkPerPart));
    return static_cast<int>(std::max(1LL, n));
}

namespace {

// How long a worker spins for its next part, and the coordinator for the
// workers to finish, before they sleep.
constexpr std::chrono::microseconds kWorkerSpin{300};

// Spins until pred() is true or `limit` has passed; true when pred() is.
template <class Pred>
bool SpinFor(std::chrono::microseconds limit, Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int n = 0; n < 32; ++n) {
            if (pred()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= end) return pred();
    }
}

} // namespace

struct Team::Worker {
    std::thread thread;
    std::atomic<std::uint32_t> go{0}; // a futex word: 32 bits
    int part = 0;
    std::exception_ptr error;
};

Team::~Team()
{
    m_stop.store(true, std::memory_order_release);
    for (auto& w : m_workers) {
        w->go.fetch_add(1, std::memory_order_release);
        w->go.notify_one();
    }
    for (auto& w : m_workers) w->thread.join();
}

void Team::Grow(int workers)
{
    while (static_cast<int>(m_workers.size()) < workers) {
        m_workers.push_back(std::make_unique<Worker>());
        Worker& w = *m_workers.back();
        w.thread = std::thread([this, &w] { WorkerLoop(w); });
    }
}

void Team::WorkerLoop(Worker& w)
{
    std::uint32_t seen = 0;
    for (;;) {
        // Spin for a short while first: the next sweep usually follows within
        // microseconds, and waking a sleeping thread can take a few hundred
        // (measured on a virtual machine), as long as a small sweep.
        SpinFor(kWorkerSpin, [&] { return w.go.load(std::memory_order_acquire) != seen; });
        while (w.go.load(std::memory_order_acquire) == seen) w.go.wait(seen, std::memory_order_acquire);
        seen = w.go.load(std::memory_order_acquire);
        if (m_stop.load(std::memory_order_acquire)) return;
        try {
            (*m_job)(w.part);
        } catch (...) {
            w.error = std::current_exception();
        }
        if (m_pending.fetch_sub(1, std::memory_order_acq_rel) == 1) m_pending.notify_one();
    }
}

void Team::Run(int n, const std::function<void(int)>& f)
{
    if (n <= 1) {
        f(0);
        return;
    }
    std::lock_guard<std::mutex> lock(m_jobMutex);
    if (n > m_peak.load(std::memory_order_relaxed)) m_peak.store(n, std::memory_order_relaxed);
    Grow(n - 1);
    m_job = &f;
    m_pending.store(n - 1, std::memory_order_relaxed);
    for (int k = 1; k < n; ++k) {
        Worker& w = *m_workers[k - 1];
        w.part = k;
        w.error = nullptr;
        w.go.fetch_add(1, std::memory_order_release);
        w.go.notify_one();
    }
    std::exception_ptr first;
    try {
        f(0);
    } catch (...) {
        first = std::current_exception();
    }
    SpinFor(kWorkerSpin, [&] { return m_pending.load(std::memory_order_acquire) == 0; });
    for (int p; (p = m_pending.load(std::memory_order_acquire)) != 0;) m_pending.wait(p, std::memory_order_acquire);
    m_job = nullptr;
    for (int k = 1; k < n && !first; ++k) first = m_workers[k - 1]->error;
    if (first) std::rethrow_exception(first);
}

int Team::TakePeak() { return m_peak.exchange(1, std::memory_order_relaxed); }

bool Lenders::Lend(std::chrono::steady_clock::time_point until)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The last part to end its own work comes here after Close: the team's
    // job ends only when it has gone.
    if (m_closed.load(std::memory_order_relaxed)) return false;
    m_free.fetch_add(1, std::memory_order_relaxed);
    // The next job follows the last one within microseconds while the part
    // that borrowed this thread goes on sweeping: catch it without sleeping.
    lock.unlock();
    SpinFor(kWorkerSpin, [&] {
        return m_posted.load(std::memory_order_acquire) || m_closed.load(std::memory_order_acquire);
    });
    lock.lock();
    for (;;) {
        if (!m_jobs.empty()) {
            // Only a borrowed thread's job is ever handed over, so one of the
            // waiting threads is borrowed; whichever takes it counts as that.
            Job& job = *m_jobs.back();
            m_jobs.pop_back();
            m_posted.store(!m_jobs.empty(), std::memory_order_release);
            --m_borrowed;
            lock.unlock();
            try {
                (*job.f)(1);
            } catch (...) {
                job.error = std::current_exception();
            }
            lock.lock();
            job.done.store(true, std::memory_order_release); // job may be gone after this
            m_changed.notify_all();
            return true;
        }
        // A waiting thread may go when it need not be one of the borrowed.
        const bool mayGo = m_free.load(std::memory_order_relaxed) > 0 || m_borrowed == 0;
        const bool closed = m_closed.load(std::memory_order_relaxed);
        if (closed || (mayGo && Clock::now() >= until)) {
            if (m_free.load(std::memory_order_relaxed) > 0) m_free.fetch_sub(1, std::memory_order_relaxed);
            else --m_borrowed;
            return !closed;
        }
        if (mayGo && until != Clock::time_point::max()) m_changed.wait_until(lock, until);
        else m_changed.wait(lock);
    }
}

bool Lenders::Borrow()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed.load(std::memory_order_relaxed) || m_free.load(std::memory_order_relaxed) == 0) return false;
    m_free.fetch_sub(1, std::memory_order_relaxed);
    ++m_borrowed;
    return true;
}

void Lenders::RunPair(const std::function<void(int)>& f)
{
    Job job;
    job.f = &f;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(&job);
        m_posted.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
    std::exception_ptr first;
    try {
        f(0);
    } catch (...) {
        first = std::current_exception();
    }
    auto done = [&] { return job.done.load(std::memory_order_acquire); };
    if (!SpinFor(kWorkerSpin, done)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, done);
    }
    if (!first) first = job.error;
    if (first) std::rethrow_exception(first);
}

void Lenders::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
}

Team& SharedTeam()
{
    static Team team;
    return team;
}

} // namespace tavisk::threads

// Sweeps of one seam on two threads, pipelined from one sweep to the next.
//
// Each sweep is the Gauss-Seidel sweep of sor_kernel.h with the laws inside it
// (SweepWithLaws): columns i = 1..nx, rows inside, every update
//   w[i][j] <- q (w[i-1][j] + w[i+1][j] + w[i][j-1] + w[i][j+1]) + r w[i][j] - C (loads)
// reading this sweep's west and south neighbours and the previous sweep's
// east and north ones.
//
// The columns are cut in two: a west part 1..c and an east part c+1..nx.
// While the calling thread sweeps the west part of sweep s + 1, the other
// thread sweeps the east part of sweep s:
//  - the east part of sweep s reads column c as sweep s left it; the west
//    thread finished it before the east part was let go (an acquire/release
//    counter of sweeps);
//  - the west part of sweep s + 1 reads column c + 1 as sweep s left it and
//    overwrites column c, which the east part of sweep s reads; so the west
//    thread starts its last block of columns only once the east thread has
//    finished column c + 1 of sweep s (a counter of finished columns).
// So every update reads the operands of the one-thread sweep and every number
// is the same.  The row bands of detail::Sweep hand the cache lines of their
// edge rows between the cores at every block of columns; here the two parts
// share one column, once a sweep, which is why two threads pay on smaller
// seams here than with bands (docs/threads.md).
//
// The west part of sweep s + 1 starts before sweep s is known to be the last.
// Its convergences, and the stresses of its mined-out elements (whose next
// stress depends on the last one), are copied first and copied back when the
// decision after sweep s ends the solve or throws: at most half a convergence
// grid and half a stress grid of extra memory.  The other elements' stresses
// are the laws at their convergences, which the solver works out again from
// the final convergences (with the laws of ElementStress) before it uses them.
//
// Contract.  The caller owns w (0..nx+1 x 0..ny+1), the loads and the table,
// as for SweepWithLaws, and guarantees nx >= 2 and a table of nx x ny.  Run
// sweeps at most `count` times; before each sweep it mirrors the symmetry
// edges (ApplySymmetryEdges with `edges`: north, east, south, west).  After
// each sweep, on the calling thread, it tells that sweep's roof-floor
// contacts through contact(i, j) in sweep order, sets L as the one-thread
// sweep would, and calls decide(), which returns whether another sweep is
// wanted and may throw.  Only the calling thread calls contact and decide.
// Run returns how many sweeps were decided and what the last decision was.
// The east part runs on the team's worker, or, with `lent`, on the thread
// that the caller has borrowed from it (threads::Lenders::Borrow).
// When Run returns or throws, w and the stresses of mined-out elements hold
// what the one-thread sweeps up to the last decided one leave there; the
// other stresses are to be worked out again from w.
#pragma once

#include "core/threads.h"
#include "solver/sor_kernel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace tavisk::sor {

class SweepPipeline {
public:
    // True when the sweeps that SweepParts gives `parts` threads run here.
    static bool Suits(int parts, int nx) { return parts == 2 && nx >= 2; }

    explicit SweepPipeline(int nx) : m_nx(nx), m_edge(0.5 * nx) { m_c = EdgeColumn(m_edge, nx); }

    // The last column of the west part in the next Run.
    int WestColumns() const { return m_c; }

    // Makes the undo buffer ready for the next Run on a seam of ny rows with
    // the law table t, so that a Run timed by the planner does not pay for
    // its fresh pages.
    void Reserve(int ny, const LawTable& t)
    {
        m_saved.resize(Saved(ny, t));
    }
    // Gives the undo buffer back; the next Run (or Reserve) makes it again.
    void Release() { std::vector<double>().swap(m_saved); }

    // How many sweeps a Run decided, and whether the last decision wanted
    // another (it did when Run stopped after `count` sweeps).
    struct Decided {
        int sweeps = 0;
        bool more = true;
    };

    // Runs the sweeps as above.
    template <class Contact, class Decide>
    Decided Run(double** w, const Loads& g, int ny, const Constants& k, const FaultCut* fault,
                const int (&edges)[4], LawTable& t, double thickness, double modulus, Largest& L, Contact&& contact,
                Decide&& decide, int count, threads::Lenders* lent = nullptr);

private:
    using Clock = std::chrono::steady_clock;
    using Contacts = std::vector<std::pair<int, int>>;

    // The column that ends the west part for an edge at x: a multiple of
    // eight (whole blocks of lanes on both sides) where the grid allows it.
    static int EdgeColumn(double x, int nx)
    {
        int c = nx >= 32 ? 8 * static_cast<int>(std::lround(x / 8.0)) : static_cast<int>(std::lround(x));
        return std::clamp(c, nx >= 32 ? 8 : 1, nx >= 32 ? nx - 8 : nx - 1);
    }
    // Doubles of the west convergences (columns 0..c with their ghosts).
    std::size_t Convergences(int ny) const
    {
        return (static_cast<std::size_t>(ny) + 2) * static_cast<std::size_t>(m_c + 1);
    }
    // Calls f(i, first row, count) for every run of mined-out elements in
    // the west columns 1..c, in sweep order.
    template <class F>
    void MinedOutWest(const LawTable& t, F&& f) const
    {
        for (int i = 1; i <= m_c; ++i)
            for (std::size_t r = t.columnStart[i]; r < t.columnStart[i + 1]; ++r)
                if (t.runs[r].law == LawTable::kMinedOut)
                    f(i, t.runs[r].first, static_cast<std::size_t>(t.runs[r].last - t.runs[r].first + 1));
    }
    // Doubles of the undo buffer: the west convergences, then the stresses
    // of the west's mined-out elements.
    std::size_t Saved(int ny, const LawTable& t) const
    {
        std::size_t n = Convergences(ny);
        MinedOutWest(t, [&n](int, int, std::size_t count) { n += count; });
        return n;
    }
    // Eases the edge towards where the parts' speeds in the last Run put it
    // (detail::EaseEdge, as BandSplit does for rows).
    void Rebalance(double westSeconds, double eastSeconds)
    {
        if (!(westSeconds > 0.0) || !(eastSeconds > 0.0)) return;
        const double west = m_c / westSeconds, east = (m_nx - m_c) / eastSeconds;
        detail::EaseEdge(m_edge, m_nx * west / (west + east));
        m_c = EdgeColumn(m_edge, m_nx);
    }

    int m_nx;
    double m_edge;
    int m_c;
    // The west convergences, then its mined-out stresses, before a sweep that
    // may not be wanted.
    std::vector<double> m_saved;
    std::vector<double> m_scratch; // ColumnStresses' scratch of each thread
    detail::LaneScratch m_lanes[2];
    detail::BandResult m_west[2], m_east; // the west part's by sweep parity
    Contacts m_westFound[2], m_eastFound;
};

template <class Contact, class Decide>
SweepPipeline::Decided SweepPipeline::Run(double** w, const Loads& g, int ny, const Constants& k,
                                          const FaultCut* fault, const int (&edges)[4], LawTable& t, double thickness,
                                          double modulus, Largest& L, Contact&& contact, Decide&& decide, int count,
                                          threads::Lenders* lent)
{
    const int nx = m_nx, c = m_c;
    const std::size_t stride = detail::ColumnScratch(t);
    m_scratch.resize(4 * stride + 8);
    const std::size_t column = static_cast<std::size_t>(ny) + 2;
    const std::size_t convergences = Convergences(ny);
    // Calls f(stresses, count) for every run of mined-out elements in the
    // west columns, in sweep order.
    auto minedOut = [&](auto&& f) {
        MinedOutWest(t, [&](int i, int first, std::size_t n) { f(g.stress[i] + first, n); });
    };
    Reserve(ny, t);

    // m_east is the east part of sweep eastSweep; eastColumns is
    // sweep x (nx + 2) + its last finished column.
    std::atomic<int> letEast{0}, eastSweep{0};
    std::atomic<long long> eastColumns{0};
    std::atomic<bool> halt{false}; // the west thread is done, or a thread threw
    auto spin = [&](auto ready) {
        threads::SpinUntil([&] { return ready() || halt.load(std::memory_order_acquire); });
        return !halt.load(std::memory_order_acquire);
    };
    auto mirror = [&](int i0, int i1) { ApplySymmetryEdges(w, nx, ny, edges[0], edges[1], edges[2], edges[3], i0, i1); };
    auto lawsOf = [&](int thread, Contacts& found) {
        return [&, thread](int i, int j0, int j1) {
            double* e = m_scratch.data() + 2 * stride * static_cast<std::size_t>(thread);
            detail::ColumnStresses(w, g, t, thickness, modulus, i, j0, j1, e,
                                   [&found](int ci, int cj) { found.emplace_back(ci, cj); });
        };
    };
    Clock::duration westWork{}, eastWork{};
    Decided decided;

    auto westPart = [&](int s, bool ahead) {
        const Clock::time_point start = Clock::now();
        Clock::duration waited{};
        if (ahead) {
            for (int i = 0; i <= c; ++i) std::memcpy(&m_saved[column * i], w[i], column * sizeof(double));
            double* to = m_saved.data() + convergences;
            minedOut([&](const double* st, std::size_t n) {
                std::memcpy(to, st, n * sizeof(double));
                to += n;
            });
        }
        mirror(0, c);
        Contacts& found = m_westFound[s & 1];
        found.clear();
        m_west[s & 1] = {};
        auto laws = lawsOf(0, found);
        const long long need = static_cast<long long>(s - 1) * (nx + 2) + c + 1;
        auto before = [&](int last) {
            if (s == 1 || last < c || eastColumns.load(std::memory_order_acquire) >= need) return true;
            const Clock::time_point from = Clock::now();
            const bool go = spin([&] { return eastColumns.load(std::memory_order_acquire) >= need; });
            waited += Clock::now() - from;
            return go;
        };
        detail::SweepBand(w, g, 1, c, 1, ny, k, fault, m_west[s & 1], laws, before, [](int) {}, m_lanes[0]);
        westWork += Clock::now() - start - waited;
    };
    auto restore = [&] {
        for (int i = 0; i <= c; ++i) std::memcpy(w[i], &m_saved[column * i], column * sizeof(double));
        const double* from = m_saved.data() + convergences;
        minedOut([&](double* st, std::size_t n) {
            std::memcpy(st, from, n * sizeof(double));
            from += n;
        });
    };

    auto west = [&] {
        westPart(1, false);
        letEast.store(1, std::memory_order_release);
        for (int s = 1;; ++s) {
            const bool ahead = s < count;
            if (ahead) westPart(s + 1, true);
            if (!spin([&] { return eastSweep.load(std::memory_order_acquire) >= s; })) {
                if (ahead) restore(); // the east thread threw
                return;
            }
            try {
                const detail::BandResult parts[2] = {m_west[s & 1], m_east};
                detail::MergeBands(parts, L);
                for (const auto& [i, j] : m_westFound[s & 1]) contact(i, j);
                for (const auto& [i, j] : m_eastFound) contact(i, j);
                ++decided.sweeps;
                decided.more = decide();
            } catch (...) {
                if (ahead) restore();
                throw;
            }
            if (!decided.more || !ahead) {
                if (ahead) restore();
                halt.store(true, std::memory_order_release);
                return;
            }
            letEast.store(s + 1, std::memory_order_release);
        }
    };
    auto east = [&] {
        auto after = [&](int s) {
            return [&, s](int last) {
                eastColumns.store(static_cast<long long>(s) * (nx + 2) + last, std::memory_order_release);
            };
        };
        for (int s = 1;; ++s) {
            if (!spin([&] { return letEast.load(std::memory_order_acquire) >= s; })) return;
            const Clock::time_point start = Clock::now();
            mirror(c + 1, nx + 1);
            m_eastFound.clear();
            m_east = {};
            auto laws = lawsOf(1, m_eastFound);
            detail::SweepBand(w, g, c + 1, nx, 1, ny, k, fault, m_east, laws, [](int) { return true; }, after(s),
                              m_lanes[1]);
            eastWork += Clock::now() - start;
            eastSweep.store(s, std::memory_order_release);
        }
    };

    const std::function<void(int)> parts = [&](int part) {
        try {
            if (part == 0) west();
            else east();
        } catch (...) {
            halt.store(true, std::memory_order_release);
            throw;
        }
    };
    if (lent != nullptr) lent->RunPair(parts);
    else threads::SharedTeam().Run(2, parts);
    Rebalance(std::chrono::duration<double>(westWork).count(), std::chrono::duration<double>(eastWork).count());
    return decided;
}

} // namespace tavisk::sor

// The seam SOR kernel: one Gauss-Seidel sweep with over-relaxation of the
// discrete plate equation of one seam, on plain one-based grids.
//
// The convergence grid w has a ghost border (0..nx+1, 0..ny+1); the stress
// grids are 1..nx by 1..ny.  A sweep runs over columns i = 1..nx (outer) and
// rows j = 1..ny (inner) in place, so the neighbours at i-1 and j-1 already
// carry this sweep's values.  The largest change keeps its sign, and the first
// element in sweep order that reaches the largest magnitude wins a tie.
//
// Two ways to get the element stresses: SweepTwoPass reads a stress grid that
// the caller filled before the sweep; SweepWithLaws evaluates the laws of a
// column's elements from a per-element material table just before the column
// is swept.  An element's stress depends only on its own convergence at the
// start of the sweep and only its own update reads it, so both give identical
// numbers.  Columns are swept eight (or four) at a time in a skewed order that
// keeps every update's operands and operations (SweepLanes, SweepColumnBlock).
//
// On several threads the rows are split into bands, one per thread, and the
// bands sweep the same column order as a pipelined wavefront: band b starts
// its part of a column only after band b - 1 has finished that column (a
// per-band counter of finished columns, written with release and read with
// acquire).  So every update again reads this sweep's west and south
// neighbours and the previous sweep's east and north ones, and every number
// is the one of the one-thread sweep.  The largest change is merged in sweep
// order afterwards (larger magnitude, then the earlier column, then the
// earlier band), and the roof-floor contacts found by the bands are reported
// in sweep order by the calling thread after the sweep.  On exactly two
// threads a seam solve pipelines whole sweeps by column halves instead
// (sweep_pipeline.h), which hands far fewer cache lines between the cores.
#pragma once

#include "core/material_laws.h"
#include "core/threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#include <utility>
#include <vector>

namespace tavisk::sor {

// q = omega / 4, r = 1 - omega, C = 2 / (lambda E) x (width^2 q).
struct Constants {
    double q = 0, r = 0, C = 0;
};

inline Constants MakeConstants(double omega, double lambda, double modulus, double width)
{
    Constants k;
    k.q = omega * 0.25;
    k.r = 1.0 - omega;
    k.C = 2.0 / (lambda * modulus) * (width * width * k.q);
    return k;
}

// The external loads and the element stresses of one seam.  zeroMirror and
// zeroInterseam say that the grid holds +0 in every element (MarkZeroLoads):
// x - (+0) is x for every x, so the sweep need not read it.  A one-seam model
// without mirror loads has both, which saves two of the five grids' memory
// traffic of every sweep.
struct Loads {
    double** stress = nullptr;
    double** overburden = nullptr;
    double** mirror = nullptr;
    double** interseam = nullptr;
    bool zeroMirror = false, zeroInterseam = false;
};

// True when every element of the 1..nx x 1..ny grid g is +0 (a -0 would turn a
// -0 difference into +0, so it counts as a load).
inline bool AllPositiveZero(double** g, int nx, int ny)
{
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j)
            if (g[i][j] != 0.0 || std::signbit(g[i][j])) return false;
    return true;
}

// Sets l's zero flags from its mirror and interseam grids.
inline void MarkZeroLoads(Loads& l, int nx, int ny)
{
    l.zeroMirror = AllPositiveZero(l.mirror, nx, ny);
    l.zeroInterseam = AllPositiveZero(l.interseam, nx, ny);
}

// A fault rectangle (inclusive grid columns and rows).  Parallel to Y: the
// first column of the rectangle loses its east neighbour and the others their
// west neighbour; parallel to X: the first row loses its north neighbour and
// the others their south neighbour.  A lost neighbour is replaced by the
// element's own value before its update.
struct FaultCut {
    bool parallelY = true;
    int xFirst = 0, xLast = -1, yFirst = 0, yLast = -1;
};

// The largest change of a sweep and where it happened.  x and y keep their
// values from sweep to sweep until a sweep finds a change.  `check` is the
// sum of the sweep's changes: it is not finite when some new convergence is
// not (a NaN change is never the largest, so m alone would not show it).
struct Largest {
    double m = 0;
    int x = 0, y = 0;
    double check = 0;
};

// Mirror the edge elements into the ghost border for each edge flag that is
// 1: north, east, south, then west.  Ghosts of other edges are not written.
// Only the columns i0..i1 (within 0..nx + 1) are written: each column's
// ghosts come from the column itself, the east ghost column from column nx
// and the west one from column 1, so parts of the grid that include those
// columns can be mirrored apart and give the whole grid's numbers.
void ApplySymmetryEdges(double** w, int nx, int ny, int north, int east, int south, int west, int i0 = 0,
                        int i1 = -1);

// Per-element material of a seam for SweepWithLaws: the prepared law of each
// material the seam uses, and each column as runs of elements of one law
// (or mined out), so that a law is chosen once per run rather than once per
// element.
struct LawTable {
    static constexpr unsigned char kMinedOut = 255;
    struct Run {
        int first = 0, last = 0; // rows
        unsigned char law = 0;   // index into materials, or kMinedOut
    };
    int nx = 0, ny = 0;
    std::vector<laws::Prepared> materials;
    std::vector<Run> runs;
    std::vector<std::size_t> columnStart; // runs of column i: columnStart[i] .. columnStart[i + 1] - 1
    std::vector<double> scratch;          // one column's strains and quotients
};

namespace detail {

// Sweep of rows j0..j1 of one column i, some of whose elements may be in the
// fault rectangle (fault null: none).
inline void SweepColumn(double* wm, double* wc, double* wp, const double* st, const double* ob, const double* mi,
                        const double* is, int i, int j0, int j1, const Constants& k, const FaultCut* fault,
                        double& m, int& X, int& Y, double& check)
{
    const double q = k.q, r = k.r, C = k.C;
    for (int j = j0; j <= j1; ++j) {
        const double old = wc[j];
        double west = wm[j], east = wp[j], south = wc[j - 1], north = wc[j + 1];
        if (fault != nullptr && j >= fault->yFirst && j <= fault->yLast) {
            if (fault->parallelY) {
                if (i == fault->xFirst) east = old;
                else west = old;
            } else {
                if (j == fault->yFirst) north = old;
                else south = old;
            }
        }
        const double nw = q * (west + east + south + north) + r * old - C * (st[j] - ob[j] - mi[j] - is[j]);
        wc[j] = nw;
        const double d = nw - old;
        check += d;
        if (std::fabs(d) > std::fabs(m)) {
            m = d;
            X = i;
            Y = j;
        }
    }
}

// Sweep of rows j0..j1 of the K columns i0 .. i0 + K - 1 at once, none of
// them cut by a fault.  Column c runs c rows behind column 0: at step t it
// updates row t - c, after column c - 1 has updated that row at step t - 1.
// So the K updates of one step are independent of each other and the
// processor can overlap them, while each update reads exactly the values
// (this sweep's west and south neighbours, the previous sweep's east and
// north) of the plain column-by-column order, and computes them with the same
// operations.  The largest change is kept per column (first in row order
// wins) and the columns are merged in column order afterwards, which picks
// the same element as the running comparison over the whole sweep.
template <int K>
inline void SweepColumnBlock(double** w, const Loads& g, int i0, int j0, int j1, const Constants& k, double& m,
                             int& X, int& Y, double& check)
{
    const double q = k.q, r = k.r, C = k.C;
    const double* wm0 = w[i0 - 1];
    double* wc[K];
    const double* wp[K];
    const double *st[K], *ob[K], *mi[K], *is[K];
    double prev[K], mc[K], amc[K], chk[K];
    int yc[K];
    for (int c = 0; c < K; ++c) {
        wc[c] = w[i0 + c];
        wp[c] = w[i0 + c + 1];
        st[c] = g.stress[i0 + c];
        ob[c] = g.overburden[i0 + c];
        mi[c] = g.mirror[i0 + c];
        is[c] = g.interseam[i0 + c];
        prev[c] = 0.0;
        mc[c] = 0.0;
        amc[c] = 0.0;
        chk[c] = 0.0;
        yc[c] = 0;
    }
    // prev[c] is column c's newest value: row j - 1 when column c is at row
    // j, and the west neighbour of column c + 1 at its next step.  Columns are
    // taken from the last to the first within a step so that column c still
    // reads the previous step's prev[c - 1].
    auto update = [&](int c, int j) __attribute__((always_inline)) {
        const double old = wc[c][j];
        const double west = (c == 0) ? wm0[j] : prev[c - 1];
        const double south = (j == j0) ? wc[c][j0 - 1] : prev[c];
        const double nw = q * (west + wp[c][j] + south + wc[c][j + 1]) + r * old - C * (st[c][j] - ob[c][j] - mi[c][j] - is[c][j]);
        wc[c][j] = nw;
        prev[c] = nw;
        const double d = nw - old;
        chk[c] += d;
        const double ad = std::fabs(d);
        if (ad > amc[c]) {
            mc[c] = d;
            amc[c] = ad;
            yc[c] = j;
        }
    };
    for (int t = j0; t <= j1 + K - 1; ++t) {
        if (t >= j0 + K - 1 && t <= j1) {
#pragma GCC unroll 16
            for (int c = K - 1; c >= 0; --c) update(c, t - c);
        } else {
#pragma GCC unroll 16
            for (int c = K - 1; c >= 0; --c) {
                const int j = t - c;
                if (j >= j0 && j <= j1) update(c, j);
            }
        }
    }
    for (int c = 0; c < K; ++c) {
        check += chk[c];
        if (std::fabs(mc[c]) > std::fabs(m)) {
            m = mc[c];
            X = i0 + c;
            Y = yc[c];
        }
    }
}

#if defined(__SSE2__)
// Columns swept at once by SweepLanes.
inline constexpr int kLaneColumns = 8;

// D[s * kLaneColumns + c] = C x (((stress - overburden) - mirror) - interseam)
// of lane c's element at step s (row j0 + s - c of column i0 + c), +0 where
// the lane is outside its rows.  A grid marked as all +0 is not read.
template <bool Mirror, bool Interseam>
inline void LaneLoadsOf(const Loads& g, int i0, int j0, int j1, double C, double* D)
{
    constexpr int K = kLaneColumns;
    const int steps = j1 - j0 + K;
    for (int s = 0; s < K - 1; ++s)
        for (int c = 0; c < K; ++c) D[s * K + c] = D[(steps - 1 - s) * K + c] = 0.0;
    const __m128d Cv = _mm_set1_pd(C);
    for (int c = 0; c < K; ++c) {
        const double *st = g.stress[i0 + c], *ob = g.overburden[i0 + c], *mi = g.mirror[i0 + c],
                     *is = g.interseam[i0 + c];
        double* dc = D + (c - j0) * K + c;
        int j = j0;
        for (; j + 1 <= j1; j += 2) {
            __m128d a = _mm_sub_pd(_mm_loadu_pd(st + j), _mm_loadu_pd(ob + j));
            if constexpr (Mirror) a = _mm_sub_pd(a, _mm_loadu_pd(mi + j));
            if constexpr (Interseam) a = _mm_sub_pd(a, _mm_loadu_pd(is + j));
            const __m128d l = _mm_mul_pd(Cv, a);
            _mm_storel_pd(dc + j * K, l);
            _mm_storeh_pd(dc + (j + 1) * K, l);
        }
        if (j == j1) {
            double a = st[j] - ob[j];
            if constexpr (Mirror) a = a - mi[j];
            if constexpr (Interseam) a = a - is[j];
            dc[j * K] = C * a;
        }
    }
}

inline void LaneLoads(const Loads& g, int i0, int j0, int j1, double C, double* D)
{
    if (g.zeroMirror) {
        if (g.zeroInterseam) LaneLoadsOf<false, false>(g, i0, j0, j1, C, D);
        else LaneLoadsOf<false, true>(g, i0, j0, j1, C, D);
    } else {
        if (g.zeroInterseam) LaneLoadsOf<true, false>(g, i0, j0, j1, C, D);
        else LaneLoadsOf<true, true>(g, i0, j0, j1, C, D);
    }
}

// From the changes CH[s * 8 + c] of the lanes: adds each lane's sum of
// changes (in row order) to check, and takes the first element in sweep order
// whose change has the largest magnitude, as the running comparison of
// SweepColumn would (a NaN change is never the largest).
inline void LaneLargest(const double* CH, int steps, int n, int i0, int j0, double& m, int& X, int& Y, double& check)
{
    constexpr int K = kLaneColumns;
    const __m128d sign = _mm_set1_pd(-0.0);
    double sum[K], top[K];
    for (int p = 0; p < K; p += 4) {
        __m128d c0 = _mm_setzero_pd(), c1 = _mm_setzero_pd(), a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd();
        for (int s = 0; s < steps; ++s) {
            const __m128d d0 = _mm_loadu_pd(CH + s * K + p), d1 = _mm_loadu_pd(CH + s * K + p + 2);
            c0 = _mm_add_pd(c0, d0);
            c1 = _mm_add_pd(c1, d1);
            // max(a, b) is a when a > b, else b: a NaN magnitude keeps b.
            a0 = _mm_max_pd(_mm_andnot_pd(sign, d0), a0);
            a1 = _mm_max_pd(_mm_andnot_pd(sign, d1), a1);
        }
        _mm_storeu_pd(sum + p, c0);
        _mm_storeu_pd(sum + p + 2, c1);
        _mm_storeu_pd(top + p, a0);
        _mm_storeu_pd(top + p + 2, a1);
    }
    for (int c = 0; c < K; ++c) {
        check += sum[c];
        if (!(top[c] > std::fabs(m))) continue;
        for (int s = c; s < c + n; ++s) {
            if (std::fabs(CH[s * K + c]) == top[c]) {
                m = CH[s * K + c];
                X = i0 + c;
                Y = j0 + s - c;
                break;
            }
        }
    }
}
#endif

// The scratch of SweepLanes: one step's element loads and changes per lane.
struct LaneScratch {
    std::vector<double> loads, changes;
};

#if defined(__SSE2__)

// Sweep of rows j0..j1 of the kLaneColumns columns i0.. at once, none of them
// cut by a fault: the skewed order of SweepColumnBlock, with the columns as
// lanes of pairs of doubles.  At step s lane c updates row j0 + s - c; its west
// neighbour is lane c - 1's value of the step before, its south neighbour its
// own, its north and old values are loaded and its east neighbour is lane
// c + 1's north.  Every lane does the operations of SweepColumn in the same
// order, so every new value is the same number.  The terms that do not depend
// on this sweep's values, C x (stress - overburden - mirror - interseam), are
// worked out a column at a time first; the changes are kept, and each lane's
// sum (in row order) and first largest magnitude found afterwards.  Outside
// its rows (the first and last steps) a lane keeps its old value, so that it
// holds the ghost south neighbour when it starts, and its change counts as +0
// (which never alters a sum that starts at +0).
inline void SweepLanes(double** w, const Loads& g, int i0, int j0, int j1, int lastColumn, const Constants& k,
                       double& m, int& X, int& Y, double& check, LaneScratch& scratch)
{
    constexpr int K = kLaneColumns, P = K / 2;
    const int n = j1 - j0 + 1;
    const int steps = n + K - 1;
    scratch.loads.resize(static_cast<std::size_t>(steps) * K);
    scratch.changes.resize(static_cast<std::size_t>(steps) * K);
    double* D = scratch.loads.data();
    double* CH = scratch.changes.data();
    LaneLoads(g, i0, j0, j1, k.C, D);
    double* pc[K]; // pc[c][s]: lane c's element at step s
    for (int c = 0; c < K; ++c) pc[c] = w[i0 + c] + j0 - c;
    const double* west0 = w[i0 - 1] + j0;
    const double* eastK = w[i0 + K] + j0 - (K - 1);
    const __m128d q = _mm_set1_pd(k.q), r = _mm_set1_pd(k.r);
    auto inRows = [n](int s, int c) { return s - c >= 0 && s - c < n; };
    auto at = [&](int c, int s) { return (s - c >= -1 && s - c <= n) ? pc[c][s] : 0.0; };
    __m128d prev[P], cur[P];
    for (int p = 0; p < P; ++p) {
        prev[p] = _mm_set_pd(at(2 * p + 1, -1), at(2 * p, -1));
        cur[p] = _mm_set_pd(at(2 * p + 1, 0), at(2 * p, 0));
    }
    // The external loads of the next block are streamed towards the cache a
    // line per step, so that LaneLoads finds them there rather than waiting.
    const int nextLast = i0 + 2 * K - 1;
    const double* const* ahead[3] = {g.overburden, g.zeroMirror ? nullptr : g.mirror,
                                     g.zeroInterseam ? nullptr : g.interseam};
    auto fetchAhead = [&](int s) __attribute__((always_inline)) {
        if (nextLast > lastColumn) return;
        static_assert(K == 8, "a line of eight doubles per lane and step");
        const int c = i0 + K + (s & (K - 1)), row = j0 + (s >> 3) * 8;
        if (row > j1) return;
        for (const double* const* a : ahead)
            if (a != nullptr) _mm_prefetch(reinterpret_cast<const char*>(a[c] + row), _MM_HINT_T1);
    };
    auto step = [&](int s, bool ramp) __attribute__((always_inline)) {
        fetchAhead(s);
        __m128d north[P], west[P];
#pragma GCC unroll 4
        for (int p = 0; p < P; ++p)
            north[p] = ramp ? _mm_set_pd(at(2 * p + 1, s + 1), at(2 * p, s + 1))
                            : _mm_loadh_pd(_mm_load_sd(pc[2 * p] + s + 1), pc[2 * p + 1] + s + 1);
        const double e = (!ramp || inRows(s, K - 1)) ? eastK[s] : 0.0;
        west[0] = _mm_unpacklo_pd(_mm_set_sd((!ramp || s < n) ? west0[s] : 0.0), prev[0]);
#pragma GCC unroll 4
        for (int p = 1; p < P; ++p) west[p] = _mm_shuffle_pd(prev[p - 1], prev[p], 1);
#pragma GCC unroll 4
        for (int p = 0; p < P; ++p) {
            const __m128d east = _mm_shuffle_pd(north[p], p == P - 1 ? _mm_set_sd(e) : north[p + 1], 1);
            const __m128d old = cur[p];
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_add_pd(west[p], east), prev[p]), north[p]);
            __m128d nw = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(q, sum), _mm_mul_pd(r, old)), _mm_loadu_pd(D + s * K + 2 * p));
            __m128d d = _mm_sub_pd(nw, old);
            const bool lo = !ramp || inRows(s, 2 * p), hi = !ramp || inRows(s, 2 * p + 1);
            if (ramp) {
                const __m128d on = _mm_castsi128_pd(_mm_set_epi64x(hi ? -1 : 0, lo ? -1 : 0));
                nw = _mm_or_pd(_mm_and_pd(on, nw), _mm_andnot_pd(on, old));
                d = _mm_and_pd(on, d);
            }
            _mm_storeu_pd(CH + s * K + 2 * p, d);
            prev[p] = nw;
            cur[p] = north[p];
            if (lo) _mm_storel_pd(pc[2 * p] + s, nw);
            if (hi) _mm_storeh_pd(pc[2 * p + 1] + s, nw);
        }
    };
    int s = 0;
    for (; s < steps && s < K - 1; ++s) step(s, true);
    for (; s < n; ++s) step(s, false);
    for (; s < steps; ++s) step(s, true);
    LaneLargest(CH, steps, n, i0, j0, m, X, Y, check);
}
#endif

inline constexpr int kColumnBlock = 4;

// A band's share of a sweep: its largest change (m 0 when it found none) and
// the sum of its changes.
struct BandResult {
    double m = 0, check = 0;
    int x = 0, y = 0;
};

// The finished-column counter of one band, on its own cache line.
struct alignas(64) BandProgress {
    std::atomic<int> columns{0};
    BandProgress() = default;
    BandProgress(const BandProgress&) : columns(0) {}
};

// Sweep of the rows j0..j1 of the columns i0..i1.  laws(i, j0, j1) sets the
// element stresses of those rows of column i before they are swept.  Before
// columns up to i it calls before(i), after them after(i) (the hand-over
// between threads).
template <class ColumnLaws, class Before, class After>
inline void SweepBand(double** w, const Loads& g, int i0, int i1, int j0, int j1, const Constants& k,
                      const FaultCut* fault, BandResult& out, ColumnLaws& laws, Before&& before, After&& after,
                      [[maybe_unused]] LaneScratch& scratch)
{
    double m = 0.0, check = 0.0;
    int X = 0, Y = 0;
    auto cut = [fault](int i) { return fault != nullptr && i >= fault->xFirst && i <= fault->xLast; };
    int i = i0;
    while (i <= i1) {
#if defined(__SSE2__)
        bool lanes = i + kLaneColumns - 1 <= i1;
        for (int c = 0; lanes && c < kLaneColumns; ++c) lanes = !cut(i + c);
        if (lanes) {
            const int end = i + kLaneColumns - 1;
            if (!before(end)) return;
            for (int c = 0; c < kLaneColumns; ++c) laws(i + c, j0, j1);
            SweepLanes(w, g, i, j0, j1, i1, k, m, X, Y, check, scratch);
            after(end);
            i = end + 1;
            continue;
        }
#endif
        bool block = i + kColumnBlock - 1 <= i1;
        for (int c = 0; block && c < kColumnBlock; ++c) block = !cut(i + c);
        const int last = block ? i + kColumnBlock - 1 : i;
        if (!before(last)) return;
        if (block) {
            for (int c = 0; c < kColumnBlock; ++c) laws(i + c, j0, j1);
            SweepColumnBlock<kColumnBlock>(w, g, i, j0, j1, k, m, X, Y, check);
        } else {
            laws(i, j0, j1);
            SweepColumn(w[i - 1], w[i], w[i + 1], g.stress[i], g.overburden[i], g.mirror[i], g.interseam[i], i, j0,
                        j1, k, cut(i) ? fault : nullptr, m, X, Y, check);
        }
        after(last);
        i = last + 1;
    }
    out.m = m;
    out.x = X;
    out.y = Y;
    out.check = check;
}

// Moves the edge between two parts of a split a quarter of the way towards
// `target`, where the parts' speeds in the last sweep put it, so that one
// sweep disturbed by another program does not throw the split about (the row
// bands of BandSplit, the column halves of SweepPipeline).
inline void EaseEdge(double& edge, double target) { edge += 0.25 * (target - edge); }

} // namespace detail

// What a seam solve keeps from one sweep to the next: where each band's rows
// begin, each band's scratch, its result and its finished-column counter.
// After every threaded sweep the rows are dealt out again in proportion to
// the rows each band swept per second of work (waiting for the band before
// it does not count), so that a thread whose core is slower or shared with
// other work gets fewer rows and the wavefront does not wait for it.  Which
// thread updates an element never changes its number, so the split changes
// only the running time.
class BandSplit {
public:
    // Bands for a sweep of ny rows in `parts` bands (at most ny): the last
    // split when the count and ny are the same, else an even one.
    void Prepare(int parts, int ny);
    // Sets the first row of each band (ascending, first 1, each band at
    // least one row); for tests.
    void SetFirstRows(const std::vector<int>& first, int ny);
    int Parts() const { return static_cast<int>(m_first.size()) - 1; }
    int First(int b) const { return m_first[static_cast<std::size_t>(b)]; }
    int Last(int b) const { return m_first[static_cast<std::size_t>(b) + 1] - 1; }
    // Seconds band b worked in the sweep just done.
    void Worked(int b, double seconds) { m_worked[static_cast<std::size_t>(b)] = seconds; }
    // Deals the rows out again from the last sweep's times.
    void Rebalance();

    std::vector<detail::LaneScratch> scratch;
    std::vector<detail::BandResult> results;
    std::vector<detail::BandProgress> progress;
    // Roof-floor contacts each band found in the sweep (SweepWithLaws on
    // several bands), told in sweep order afterwards.
    std::vector<std::vector<std::pair<int, int>>> contacts;

private:
    void Resize(int parts);
    std::vector<int> m_first;   // band b: m_first[b] .. m_first[b + 1] - 1
    std::vector<double> m_edge; // m_edge[b]: the last row of band b - 1 before rounding
    std::vector<double> m_worked;
    int m_ny = 0;
};

namespace detail {

// Merges the bands' results in sweep order into L: the first element in sweep
// order (column, then row) with the largest magnitude of change.  x and y keep
// their values when no band found a change.
inline void MergeBands(std::span<const BandResult> bands, Largest& L)
{
    double m = 0.0, check = 0.0;
    int X = L.x, Y = L.y;
    bool found = false;
    for (const BandResult& b : bands) {
        check += b.check;
        if (!(std::fabs(b.m) > 0.0)) continue;
        const double a = std::fabs(b.m), am = std::fabs(m);
        if (!found || a > am || (a == am && b.x < X)) {
            m = b.m;
            X = b.x;
            Y = b.y;
            found = true;
        }
    }
    L.m = m;
    L.x = X;
    L.y = Y;
    L.check = check;
}

// One sweep on `parts` bands of rows (1: on the calling thread alone), split
// as `split` says (its Prepare is called here).
// laws(band, i, j0, j1) sets the element stresses of rows j0..j1 of column i.
template <class BandLaws>
inline void Sweep(double** w, const Loads& g, int nx, int ny, const Constants& k, const FaultCut* fault,
                  Largest& L, BandLaws& laws, int parts, BandSplit& split)
{
    split.Prepare(parts, ny);
    parts = split.Parts();
    std::vector<BandResult>& bands = split.results;
    if (parts == 1) {
        auto one = [&laws](int i, int j0, int j1) { laws(0, i, j0, j1); };
        SweepBand(w, g, 1, nx, 1, ny, k, fault, bands[0], one, [](int) { return true; }, [](int) {}, split.scratch[0]);
        MergeBands(bands, L);
        return;
    }
    for (BandProgress& p : split.progress) p.columns.store(0, std::memory_order_relaxed);
    std::atomic<bool> failed{false};
    threads::SharedTeam().Run(parts, [&](int b) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        Clock::duration waited{};
        auto bandLaws = [&laws, b](int i, int j0, int j1) { laws(b, i, j0, j1); };
        // Band b - 1 must have finished a column before band b starts it; a
        // band that failed lets the others stop instead of waiting forever.
        auto ready = [&](int i) {
            return split.progress[b - 1].columns.load(std::memory_order_acquire) >= i ||
                   failed.load(std::memory_order_relaxed);
        };
        auto before = [&](int i) {
            if (b == 0) return true;
            if (!ready(i)) {
                const Clock::time_point from = Clock::now();
                threads::SpinUntil([&] { return ready(i); });
                waited += Clock::now() - from;
            }
            return !failed.load(std::memory_order_relaxed);
        };
        auto after = [&](int i) { split.progress[b].columns.store(i, std::memory_order_release); };
        try {
            SweepBand(w, g, 1, nx, split.First(b), split.Last(b), k, fault, bands[b], bandLaws, before, after,
                      split.scratch[b]);
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
            throw;
        }
        split.Worked(b, std::chrono::duration<double>(Clock::now() - start - waited).count());
    });
    MergeBands(bands, L);
    split.Rebalance();
}

// Bands for a sweep of nx x ny elements with `requested` threads (0: every
// hardware thread): one band unless each band gets enough work to pay for the
// hand-over of every column block, or threading is forced.  Two threads
// pipeline whole sweeps by column halves instead (sweep_pipeline.h), which
// hand over one column a sweep and pay from much smaller seams
// (BM_SorPipeline600_Threads; the thresholds' measurements are in
// docs/performance-log.md).
inline int SweepParts(int requested, int nx, int ny)
{
    constexpr double kMinElementsPerBand = 12000.0;
    constexpr double kMinElementsPerHalf = 4000.0;
    const double elements = static_cast<double>(nx) * ny;
    const int bands = threads::PartsFor(requested, ny, elements, kMinElementsPerBand);
    if (bands == 1 && threads::PartsFor(requested, ny, elements, kMinElementsPerHalf) >= 2) return 2;
    return bands;
}

} // namespace detail

// Chooses, sweep by sweep, between the threaded and the one-thread sweep by
// timing both now and then.  The wavefront stalls whenever one of its threads
// loses its core, so on a machine whose other jobs keep taking the cores away
// one thread is faster; both give the same numbers, so the choice changes
// only the running time.  The first kProbeEvery sweeps thread; from then on,
// every kProbeEvery sweeps it times three threaded and three one-thread
// sweeps (after one warm-up sweep each) and keeps the faster until the next
// probe.  No probe comes first because the first threaded sweeps of a seam
// pay once for their buffers' fresh pages and the other thread's cold cache:
// a first probe found them slower than one thread and kept one thread for a
// hundred sweeps.  With threading forced it always threads.
class SweepPlanner {
public:
    SweepPlanner(int requested, int nx, int ny)
        : m_parts(detail::SweepParts(requested, nx, ny)), m_forced(threads::Forced()), m_choice(m_parts)
    {
    }
    // Threads of a threaded sweep (1: this seam always sweeps on one).
    int Parts() const { return m_parts; }
    // Threads for the next sweep (as SweepWithLaws and SweepTwoPass take them).
    int Next() const
    {
        if (m_parts == 1 || m_forced) return m_parts;
        const int k = m_n % kProbeEvery;
        if (!Probing()) return m_choice;
        return k < 4 ? m_parts : 1;
    }
    // How many sweeps in a row may take Next's choice before the planner
    // wants another (at least 1): for a solve that runs them together.
    int InARow() const
    {
        if (m_parts == 1 || m_forced) return std::numeric_limits<int>::max();
        const int k = m_n % kProbeEvery;
        if (!Probing()) return kProbeEvery - k;
        return k < 4 ? 4 - k : 8 - k;
    }
    // Time of the `sweeps` sweeps (at most InARow) that took Next's choice.
    void Done(double seconds, int sweeps = 1)
    {
        for (int n = 0; n < sweeps; ++n) {
            const double each = seconds / sweeps;
            const bool probing = Probing();
            const int k = m_n++ % kProbeEvery;
            if (!probing) continue;
            if (k >= 1 && k <= 3) m_threaded += each;
            if (k >= 5 && k <= 7) m_single += each;
            if (k == 7) {
                m_choice = m_threaded < m_single ? m_parts : 1;
                m_threaded = m_single = 0.0;
            }
        }
    }

private:
    // Whether the next sweep is one of a probe's eight.
    bool Probing() const { return m_n >= kProbeEvery && m_n % kProbeEvery < 8; }

    static constexpr int kProbeEvery = 100;
    int m_parts;
    bool m_forced;
    int m_choice;
    int m_n = 0;
    double m_threaded = 0.0, m_single = 0.0;
};

// One sweep with the element stresses already in g.stress.  fault may be null.
// threads: as for detail::SweepParts; split: kept by a solve from sweep to
// sweep (null: an even split made for this sweep).
inline void SweepTwoPass(double** w, const Loads& g, int nx, int ny, const Constants& k, const FaultCut* fault,
                         Largest& L, int threads = 1, BandSplit* split = nullptr)
{
    auto none = [](int, int, int, int) {};
    BandSplit own;
    detail::Sweep(w, g, nx, ny, k, fault, L, none, detail::SweepParts(threads, nx, ny), split ? *split : own);
}

namespace detail {

// Stresses of the elements first..last of one column, all of one law, from
// their strains e; g is scratch of the column's length.
inline void EvaluateRun(const laws::Prepared& m, const double* e, double* g, double* st, int first, int last)
{
    m.law->sweepRun(m.c, e, g, st, first, last);
}

// Doubles of one column's scratch for ColumnStresses (strains, then
// quotients), rounded up so that each thread's scratch starts a cache line
// apart: threads sharing a line of it would pass it back and forth between
// their cores for every column.
inline std::size_t ColumnScratch(const LawTable& t)
{
    return (static_cast<std::size_t>(t.ny) + 1 + 7) / 8 * 8 + 8;
}

// Sets the element stresses of rows j0..j1 of column i in g.stress from the
// table: the law of each element's material at its convergence in w, and for
// a mined-out element the rule with its previous stress, calling found(i, j)
// in row order for each element in roof-floor contact.  e is scratch of
// 2 x ColumnScratch(t) doubles.
template <class Found>
inline void ColumnStresses(double* const* w, const Loads& g, const LawTable& t, double thickness, double modulus,
                           int i, int j0, int j1, double* e, Found&& found)
{
    const double* wc = w[i];
    double* st = g.stress[i];
    double* q = e + ColumnScratch(t);
    laws::Divide(wc, thickness, e, j0, j1);
    for (std::size_t r = t.columnStart[i], end = t.columnStart[i + 1]; r < end; ++r) {
        const LawTable::Run& run = t.runs[r];
        const int first = std::max(run.first, j0), last = std::min(run.last, j1);
        if (first > last) continue;
        if (run.law != LawTable::kMinedOut) {
            EvaluateRun(t.materials[run.law], e, q, st, first, last);
            continue;
        }
        for (int j = first; j <= last; ++j) {
            if (e[j] <= 1.0) {
                st[j] = 0.0;
            } else {
                st[j] = laws::MinedOutContact(e[j], modulus, st[j]);
                found(i, j);
            }
        }
    }
}

} // namespace detail

// One sweep that evaluates the element stresses of each column from the table
// just before the column is swept (detail::ColumnStresses: the law of each
// element's material at its convergence from the start of the sweep), and
// stores them in g.stress, calling contact(i, j) for each element in
// roof-floor contact, in sweep order, on the calling thread.  threads and
// split: as for SweepTwoPass.
template <class Contact>
inline void SweepWithLaws(double** w, const Loads& g, int nx, int ny, const Constants& k, const FaultCut* fault,
                          LawTable& t, double thickness, double modulus, Largest& L, Contact&& contact,
                          int threads = 1, BandSplit* split = nullptr)
{
    const int parts = detail::SweepParts(threads, nx, ny);
    const std::size_t stride = detail::ColumnScratch(t);
    t.scratch.resize(2 * stride * static_cast<std::size_t>(parts) + 8);
    // On several threads the contacts are kept per band and told afterwards.
    BandSplit own;
    BandSplit& bands = split ? *split : own;
    std::vector<std::vector<std::pair<int, int>>>& found = bands.contacts;
    found.resize(parts > 1 ? static_cast<std::size_t>(parts) : 0);
    for (auto& f : found) f.clear();
    auto laws = [&](int b, int i, int j0, int j1) {
        double* e = t.scratch.data() + 2 * stride * static_cast<std::size_t>(b);
        detail::ColumnStresses(w, g, t, thickness, modulus, i, j0, j1, e, [&](int ci, int cj) {
            if (found.empty()) contact(ci, cj);
            else found[b].emplace_back(ci, cj);
        });
    };
    detail::Sweep(w, g, nx, ny, k, fault, L, laws, parts, bands);
    if (found.empty()) return;
    std::vector<std::pair<int, int>> all;
    for (const auto& f : found) all.insert(all.end(), f.begin(), f.end());
    if (all.empty()) return;
    std::sort(all.begin(), all.end());
    for (const auto& [i, j] : all) contact(i, j);
}

} // namespace tavisk::sor

#include "solver/projection.h"

#include "core/threads.h"
#include "core/unset_allocator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tavisk::projection {

void WindowBounds(double p, double A, int n, int& lo, int& hi)
{
    // Truncate in double precision and clamp before converting, so that a
    // source far outside the target grid cannot overflow the int.
    double l = std::trunc(p - A - 0.5);
    double h = std::trunc(p + A + 0.5);
    if (std::isnan(l) || std::isnan(h)) {
        lo = 1;
        hi = 0;
        return;
    }
    if (l < 1) {
        l = 1;
        if (h < 1) h = 0;
    }
    if (h > n) {
        h = n;
        if (l > n) l = n + 1;
    }
    lo = static_cast<int>(l);
    hi = static_cast<int>(h);
}

namespace {

// Y factors of every source row j over its target window lo[j]..hi[j]:
// g = exp(-t) and g t with t = dy^2 / D, stored from the window's first
// target row on (entry l - lo[j]), `stride` = the widest window.  Only the
// window is kept: a table of every target row for every source row would be
// as large as two run grids.
struct YFactors {
    int stride = 0;
    std::vector<int> lo, hi;
    // Only the windows are set and read, by the parts that fill them.
    std::vector<double, UnsetAllocator<double>> g, gt;
    const double* G(int j) const { return g.data() + static_cast<std::size_t>(j) * stride; }
    const double* GT(int j) const { return gt.data() + static_cast<std::size_t>(j) * stride; }
};

// Parts for a projection onto ny target rows costing `work` multiply-adds.
int PartsFor(int threads, int ny, double work)
{
    constexpr double kMinWorkPerPart = 200000.0;
    return threads::PartsFor(threads, ny, work, kMinWorkPerPart);
}

// Tells the observer about source line i on the coordinating part; if the
// observer throws (the user ended the run), the other parts stop at their next
// source line and the exception reaches the caller.
void Tell(RowObserver* rows, void (RowObserver::*what)(int, int), int i, int n, std::atomic<bool>& stop)
{
    if (rows == nullptr) return;
    try {
        (rows->*what)(i, n);
    } catch (...) {
        stop.store(true, std::memory_order_relaxed);
        throw;
    }
}

} // namespace

void ProjectStress(const Grid& src, const Grid& dst, double h, double modulus, double lambda, bool mirror,
                   RowObserver* rows, int threads)
{
    const int nbx = src.nx, nby = src.ny, nx = dst.nx, ny = dst.ny;
    const double a = src.width, e = dst.width;
    const double K = modulus / (lambda * kEightPi * h * h) * a * a;
    const double D = 4.0 * lambda * std::fabs(h);
    const double A = 4.0 * std::fabs(h) / e;
    const double rho = a / e;
    const double u = (src.x0 - dst.x0) / e;
    const double v = (src.y0 - dst.y0) / e;
    const double sign = mirror ? -1.0 : 1.0;

    YFactors y;
    y.lo.assign(static_cast<std::size_t>(nby) + 1, 1);
    y.hi.assign(static_cast<std::size_t>(nby) + 1, 0);
    int lAll = ny + 1, hAll = 0; // union of the row windows
    for (int j = 1; j <= nby; ++j) {
        const double q = (j - 0.5) * rho + 0.5 + v;
        int l1, l2;
        WindowBounds(q, A, ny, l1, l2);
        y.lo[j] = l1;
        y.hi[j] = l2;
        if (l1 > l2) continue;
        lAll = std::min(lAll, l1);
        hAll = std::max(hAll, l2);
        y.stride = std::max(y.stride, l2 - l1 + 1);
    }
    y.g.resize(static_cast<std::size_t>(nby + 1) * static_cast<std::size_t>(y.stride));
    y.gt.resize(y.g.size());
    auto factorRow = [&](int j) {
        const int l1 = y.lo[j], l2 = y.hi[j];
        const double yc = (j - 0.5) * a + src.y0;
        double* g = y.g.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(y.stride);
        double* gt = y.gt.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(y.stride);
        for (int l = l1; l <= l2; ++l) {
            const double dy = (l - 0.5) * e + dst.y0 - yc;
            const double t = dy * dy / D;
            g[l - l1] = std::exp(-t);
            gt[l - l1] = g[l - l1] * t;
        }
    };

    // For each source column the parts first reduce it over j, each for its
    // own target rows, into the shared vectors T1 and T2, and after a barrier
    // spread them, each over its own share of the window's target columns.
    // Every sum thus runs over the same terms in the same order as on one
    // thread.  Splitting the spreading by rows instead would have every part
    // write every target column at once: the cache lines at the parts' edges
    // then travel between the cores at every column, and two threads were
    // slower than one.  T1 and T2 are kept twice, for odd and even i, so that
    // one barrier per source column suffices: a part refills a pair only after
    // every part has passed the next column's barrier, that is, has finished
    // spreading from it.
    const threads::Split split{ny, PartsFor(threads, ny, static_cast<double>(nbx) * (nby * A + A * ny))};
    const std::size_t size = static_cast<std::size_t>(ny) + 1;
    std::vector<double> T1[2], T2[2];
    if (split.parts > 1)
        for (int b = 0; b < 2; ++b) T1[b].resize(size), T2[b].resize(size);
    std::atomic<bool> stop{false};
    threads::PartBarrier reduced(split.parts);
    threads::SharedTeam().Run(split.parts, [&](int part) {
        const int from = std::max(lAll, split.First(part)), to = std::min(hAll, split.Last(part));
        std::vector<double> own1(size), own2(size);
        for (int j = 1 + nby * part / split.parts, last = nby * (part + 1) / split.parts; j <= last; ++j) factorRow(j);
        if (!reduced.Wait(stop)) return;
        for (int i = 1; i <= nbx && !stop.load(std::memory_order_relaxed); ++i) {
            if (part == 0) Tell(rows, &RowObserver::BeforeRow, i, nbx, stop);
            const double p = (i - 0.5) * rho + 0.5 + u;
            int k1, k2;
            WindowBounds(p, A, nx, k1, k2);
            // Every part passes the barrier of every column, even one whose
            // window misses the target grid, so that the pairs alternate.
            const bool inside = k1 <= k2 && lAll <= hAll;
            // T1[l] = sum_j c_j g_y(l, j), T2[l] = sum_j c_j g_y(l, j) t_y(l, j),
            // summed in the part's own vectors and then copied to the shared
            // pair once.
            bool any = false;
            if (inside && from <= to) {
                std::fill(own1.begin() + from, own1.begin() + to + 1, 0.0);
                std::fill(own2.begin() + from, own2.begin() + to + 1, 0.0);
            }
            const double* s = src.v[i];
            for (int j = 1; inside && j <= nby; ++j) {
                const double c = sign * s[j];
                if (c == 0.0) continue;
                any = true;
                const int l1 = y.lo[j], first = std::max(l1, from), last = std::min(y.hi[j], to);
                const double* g = y.G(j);
                const double* gt = y.GT(j);
                double* o1 = own1.data();
                double* o2 = own2.data();
                for (int l = first; l <= last; ++l) {
                    o1[l] += c * g[l - l1];
                    o2[l] += c * gt[l - l1];
                }
            }
            // On one part its own vectors are the shared ones.
            double* t1 = split.parts == 1 ? own1.data() : T1[i % 2].data();
            double* t2 = split.parts == 1 ? own2.data() : T2[i % 2].data();
            if (split.parts > 1 && any && from <= to) {
                std::copy(own1.begin() + from, own1.begin() + to + 1, t1 + from);
                std::copy(own2.begin() + from, own2.begin() + to + 1, t2 + from);
            }
            if (!reduced.Wait(stop)) break;
            if (any) {
                const double xc = (i - 0.5) * a + src.x0;
                const int n = k2 - k1 + 1;
                const int kFirst = k1 + n * part / split.parts, kLast = k1 + n * (part + 1) / split.parts - 1;
                for (int k = kFirst; k <= kLast; ++k) {
                    const double dx = (k - 0.5) * e + dst.x0 - xc;
                    const double tx = dx * dx / D;
                    const double gx = std::exp(-tx);
                    const double c2 = K * gx;
                    const double c1 = c2 * (tx - 1.0);
                    double* out = dst.v[k];
                    for (int l = lAll; l <= hAll; ++l) out[l] += c1 * t1[l] + c2 * t2[l];
                }
            }
            if (part == 0) Tell(rows, &RowObserver::AfterRow, i, nbx, stop);
        }
    });
}

void ProjectDisplacement(const Grid& src, const Grid& dst, double h, double lambda, bool mirror, RowObserver* rows,
                         int threads)
{
    const int nsx = src.nx, nsy = src.ny, nx = dst.nx, ny = dst.ny;
    const double a = src.width, e = dst.width;
    const double K = 1.0 / (lambda * kEightPi * h) * a * a;
    const double D = std::fabs(h) * (lambda * 4.0);
    const double sign = mirror ? -1.0 : 1.0;

    // gy[j][l] = exp(-dy^2 / D) for source row j and target row l.
    const std::size_t stride = static_cast<std::size_t>(ny) + 1;
    // Every entry read is set first, by the part that fills its row.
    std::vector<double, UnsetAllocator<double>> gy(static_cast<std::size_t>(nsy + 1) * stride);
    auto factorRow = [&](int j) {
        const double yc = (j - 0.5) * a + src.y0;
        double* g = gy.data() + static_cast<std::size_t>(j) * stride;
        for (int l = 1; l <= ny; ++l) {
            const double dy = (l - 0.5) * e + dst.y0 - yc;
            g[l] = std::exp(-(dy * dy) / D);
        }
    };

    // Reduced by target rows and spread by target columns, as in ProjectStress.
    const threads::Split split{ny, PartsFor(threads, ny, static_cast<double>(nsx) * (nsy + nx) * ny)};
    std::vector<double> T[2];
    if (split.parts > 1) T[0].resize(stride), T[1].resize(stride);
    std::atomic<bool> stop{false};
    threads::PartBarrier reduced(split.parts);
    threads::SharedTeam().Run(split.parts, [&](int part) {
        const int lo = split.First(part), hi = split.Last(part);
        const int kFirst = 1 + nx * part / split.parts, kLast = nx * (part + 1) / split.parts;
        std::vector<double> own(stride);
        for (int j = 1 + nsy * part / split.parts, last = nsy * (part + 1) / split.parts; j <= last; ++j) factorRow(j);
        if (!reduced.Wait(stop)) return;
        for (int i = 1; i <= nsx && !stop.load(std::memory_order_relaxed); ++i) {
            if (part == 0) Tell(rows, &RowObserver::BeforeRow, i, nsx, stop);
            std::fill(own.begin() + lo, own.begin() + hi + 1, 0.0);
            const double* s = src.v[i];
            bool any = false;
            for (int j = 1; j <= nsy; ++j) {
                const double c = sign * s[j];
                if (c == 0.0) continue;
                any = true;
                const double* g = gy.data() + static_cast<std::size_t>(j) * stride;
                double* o = own.data();
                for (int l = lo; l <= hi; ++l) o[l] += c * g[l];
            }
            double* t = split.parts == 1 ? own.data() : T[i % 2].data();
            if (split.parts > 1 && any) std::copy(own.begin() + lo, own.begin() + hi + 1, t + lo);
            if (!reduced.Wait(stop)) break;
            if (any) {
                const double xc = (i - 0.5) * a + src.x0;
                for (int k = kFirst; k <= kLast; ++k) {
                    const double dx = (k - 0.5) * e + dst.x0 - xc;
                    const double c = K * std::exp(-(dx * dx) / D);
                    if (c == 0.0) continue;
                    double* out = dst.v[k];
                    for (int l = 1; l <= ny; ++l) out[l] += c * t[l];
                }
            }
            if (part == 0) Tell(rows, &RowObserver::AfterRow, i, nsx, stop);
        }
    });
}

} // namespace tavisk::projection

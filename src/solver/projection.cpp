#include "solver/projection.h"

#include "core/threads.h"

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
    std::vector<double> g, gt;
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
    y.g.assign(static_cast<std::size_t>(nby + 1) * y.stride, 0.0);
    y.gt.assign(y.g.size(), 0.0);
    for (int j = 1; j <= nby; ++j) {
        const int l1 = y.lo[j], l2 = y.hi[j];
        const double yc = (j - 0.5) * a + src.y0;
        double* g = y.g.data() + static_cast<std::size_t>(j) * y.stride;
        double* gt = y.gt.data() + static_cast<std::size_t>(j) * y.stride;
        for (int l = l1; l <= l2; ++l) {
            const double dy = (l - 0.5) * e + dst.y0 - yc;
            const double t = dy * dy / D;
            g[l - l1] = std::exp(-t);
            gt[l - l1] = g[l - l1] * t;
        }
    }

    // Each part owns the target rows lo..hi: its own slices of T1 and T2 and
    // of every target column, so every sum runs over the same terms in the
    // same order as on one thread.
    const threads::Split split{ny, PartsFor(threads, ny, static_cast<double>(nbx) * (nby * A + A * ny))};
    std::atomic<bool> stop{false};
    threads::SharedTeam().Run(split.parts, [&](int part) {
        const int lo = split.First(part), hi = split.Last(part);
        const int from = std::max(lAll, lo), to = std::min(hAll, hi);
        std::vector<double> T1(static_cast<std::size_t>(ny) + 1), T2(static_cast<std::size_t>(ny) + 1);
        for (int i = 1; i <= nbx && !stop.load(std::memory_order_relaxed); ++i) {
            if (part == 0) Tell(rows, &RowObserver::BeforeRow, i, nbx, stop);
            const double p = (i - 0.5) * rho + 0.5 + u;
            int k1, k2;
            WindowBounds(p, A, nx, k1, k2);
            if (k1 <= k2 && from <= to) {
                // T1[l] = sum_j c_j g_y(l, j), T2[l] = sum_j c_j g_y(l, j) t_y(l, j).
                std::fill(T1.begin() + from, T1.begin() + to + 1, 0.0);
                std::fill(T2.begin() + from, T2.begin() + to + 1, 0.0);
                const double* s = src.v[i];
                bool any = false;
                for (int j = 1; j <= nby; ++j) {
                    const double c = sign * s[j];
                    if (c == 0.0) continue;
                    any = true;
                    const int l1 = y.lo[j], first = std::max(l1, from), last = std::min(y.hi[j], to);
                    const double* g = y.G(j);
                    const double* gt = y.GT(j);
                    double* t1 = T1.data();
                    double* t2 = T2.data();
                    for (int l = first; l <= last; ++l) {
                        t1[l] += c * g[l - l1];
                        t2[l] += c * gt[l - l1];
                    }
                }
                if (any) {
                    const double xc = (i - 0.5) * a + src.x0;
                    const double* t1 = T1.data();
                    const double* t2 = T2.data();
                    for (int k = k1; k <= k2; ++k) {
                        const double dx = (k - 0.5) * e + dst.x0 - xc;
                        const double tx = dx * dx / D;
                        const double gx = std::exp(-tx);
                        const double c2 = K * gx;
                        const double c1 = c2 * (tx - 1.0);
                        double* out = dst.v[k];
                        for (int l = from; l <= to; ++l) out[l] += c1 * t1[l] + c2 * t2[l];
                    }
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
    std::vector<double> gy(static_cast<std::size_t>(nsy + 1) * stride, 0.0);
    for (int j = 1; j <= nsy; ++j) {
        const double yc = (j - 0.5) * a + src.y0;
        double* g = gy.data() + static_cast<std::size_t>(j) * stride;
        for (int l = 1; l <= ny; ++l) {
            const double dy = (l - 0.5) * e + dst.y0 - yc;
            g[l] = std::exp(-(dy * dy) / D);
        }
    }

    const threads::Split split{ny, PartsFor(threads, ny, static_cast<double>(nsx) * (nsy + nx) * ny)};
    std::atomic<bool> stop{false};
    threads::SharedTeam().Run(split.parts, [&](int part) {
        const int lo = split.First(part), hi = split.Last(part);
        std::vector<double> T(stride);
        double* t = T.data();
        for (int i = 1; i <= nsx && !stop.load(std::memory_order_relaxed); ++i) {
            if (part == 0) Tell(rows, &RowObserver::BeforeRow, i, nsx, stop);
            std::fill(T.begin() + lo, T.begin() + hi + 1, 0.0);
            const double* s = src.v[i];
            bool any = false;
            for (int j = 1; j <= nsy; ++j) {
                const double c = sign * s[j];
                if (c == 0.0) continue;
                any = true;
                const double* g = gy.data() + static_cast<std::size_t>(j) * stride;
                for (int l = lo; l <= hi; ++l) t[l] += c * g[l];
            }
            if (any) {
                const double xc = (i - 0.5) * a + src.x0;
                for (int k = 1; k <= nx; ++k) {
                    const double dx = (k - 0.5) * e + dst.x0 - xc;
                    const double c = K * std::exp(-(dx * dx) / D);
                    if (c == 0.0) continue;
                    double* out = dst.v[k];
                    for (int l = lo; l <= hi; ++l) out[l] += c * t[l];
                }
            }
            if (part == 0) Tell(rows, &RowObserver::AfterRow, i, nsx, stop);
        }
    });
}

} // namespace tavisk::projection

// The influence kernels of the layered overburden on plain one-based grids.
//
// A grid of cells 1..nx by 1..ny with cell width e and origin (x0, y0) has
// cell (k, l) centred at (x0 + (k - 0.5) e, y0 + (l - 0.5) e).  With
// D = 4 lambda |h| and r the horizontal distance between a source cell and a
// target cell:
//
//  - the stress kernel adds c E a^2 / (8 pi lambda h^2) (r^2/D - 1) exp(-r^2/D)
//    for a source convergence c, inside a square window of about +-4|h|
//    around the source cell;
//  - the displacement kernel adds c a^2 / (8 pi lambda h) exp(-r^2/D) to every
//    target cell (no window).
//
// Both Gaussians factor into a function of dx times a function of dy, and the
// window is an X range that depends only on the source column times a Y range
// that depends only on the source row.  So for each source column i the
// kernels first reduce the source column over j against the Y factors (one
// vector per target row) and then spread that vector over the target columns
// of i's window: O(N^3) work for N x N grids and no exponential in the inner
// loops, instead of one exponential per source-target pair.
//
// With threads other than 1 (0: every hardware thread) each source column is
// reduced by every thread for its own range of target rows l, and after a
// barrier spread by every thread over its own range of target columns k: every
// target sum has the same terms in the same order as on one thread, and no two
// threads write the same target column.  The Y factors are computed the same
// way, each thread its range of source rows.  The observer is told only from
// the calling thread, in order.
#pragma once

namespace tavisk::projection {

inline constexpr double kEightPi = 25.132741228718345;

// Told before and after each source column i = 1..n (the display's gridline).
class RowObserver {
public:
    virtual ~RowObserver() = default;
    virtual void BeforeRow(int i, int n) = 0;
    virtual void AfterRow(int i, int n) = 0;
};

struct Grid {
    double** v = nullptr;
    int nx = 0, ny = 0;
    double width = 0, x0 = 0, y0 = 0;
};

// Window of target indices 1..n around the centre index p (a real index in
// target cells) with half-width A: lo = trunc(p - A - 0.5), hi =
// trunc(p + A + 0.5), clamped to 1..n; empty (lo > hi) when it misses.
void WindowBounds(double p, double A, int n, int& lo, int& hi);

// Adds the stress of the source convergences at vertical separation h into
// dst.  With mirror the source counts with opposite sign; src is not written.
void ProjectStress(const Grid& src, const Grid& dst, double h, double modulus, double lambda, bool mirror,
                   RowObserver* rows, int threads = 1);

// Adds the vertical displacement of the source convergences at vertical
// separation h (source elevation less target elevation, with its sign) into
// dst.  With mirror the source counts with opposite sign; src is not written.
void ProjectDisplacement(const Grid& src, const Grid& dst, double h, double lambda, bool mirror, RowObserver* rows,
                         int threads = 1);

} // namespace tavisk::projection

// Block averaging, the interseam stress kernel and the remote displacement
// kernel against their closed forms and against the literal loops, and the
// remote strains.
#include "support/grid_fill.h"
#include "seam_fixture.h"
#include "solver/block_average.h"
#include "solver/transfer.h"
#include "support/recording_display.h"
#include "support/reference_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks the kernels that carry seam convergence to another level, and the block averaging and
// strain steps used with them. A single source cell is compared with its closed form, and larger
// sources with the literal loops in the reference namespace. Further tests use properties of the
// sums, such as linearity, the sign change of a mirror and the half-convergence limit. Each test
// builds a Model, which records progress calls and console text, and passes source and target
// grids with their own cell width and origin. The kernels add to the target, so its starting
// values matter.
constexpr double kEightPi = 25.132741228718345;

// The model holds pointers to the recorders beside it, so a copied Model would still report to
// those of the first. Tests build it in place, and comparisons use one Model per kernel to keep
// the recorded calls apart.
struct Model {
    CModelDat m;
    RecordingDisplay dlg;
    RecordingNotices notices;
    Model()
    {
        m.m_pDlg = &dlg;
        m.m_pNotices = &notices;
        m.m_elasticModulus = 2e10;
        m.m_layerFactor = 3.0;
        // With 2, RemoteStrains takes lengths as meters; the parabolic test also sets 0, for
        // inches.
        m.m_unitSystem = 2;
    }
};

// A smooth, sign-changing source with some exact zeros.
DMatrix Source(int nx, int ny)
{
    // The values depend on the indices alone, so a second call with the same size gives an
    // identical grid. Tests use that as the copy from before a kernel ran.
    DMatrix g = Grid(nx, ny);
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) g[i][j] = (i % 7 == 0) ? 0.0 : 0.3 * std::sin(0.37 * i) + 0.2 * std::cos(0.23 * j * i);
    return g;
}

// Scale is the largest magnitude in b only, so the reference grid belongs in second place; callers
// multiply it by their relative tolerance.
double MaxAbsDiff(const DMatrix& a, const DMatrix& b, int nx, int ny, double& scale)
{
    double d = 0;
    scale = 0;
    for (int i = 1; i <= nx; ++i) {
        for (int j = 1; j <= ny; ++j) {
            d = std::max(d, std::fabs(a[i][j] - b[i][j]));
            scale = std::max(scale, std::fabs(b[i][j]));
        }
    }
    return d;
}

// Comparing bytes also tells -0 from +0, which == would not. Each i is compared as one run of ny
// values from j = 1, so the border cells stay out.
bool SameBits(const DMatrix& a, const DMatrix& b, int nx, int ny)
{
    for (int i = 1; i <= nx; ++i)
        if (std::memcmp(&a[i][1], &b[i][1], sizeof(double) * ny) != 0) return false;
    return true;
}

TEST(BlockAverage, CopiesWithBlockOneAndAveragesBlocksOfTwo)
{
    DMatrix fine = Grid(4, 4), coarse = Grid(4, 4, 99.0);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) fine[i][j] = 10 * i + j;
    // With 10 i + j each value names its cell, so a swapped index shows at once: block (1, 1) of
    // size 2 averages 11, 12, 21 and 22 to 16.5.
    BlockAverage(fine, 4, 4, coarse, 4, 4, 1);
    EXPECT_TRUE(SameBits(coarse, fine, 4, 4));

    coarse.Fill(99.0);
    BlockAverage(fine, 4, 4, coarse, 2, 2, 2);
    EXPECT_EQ(coarse[1][1], (11 + 12 + 21 + 22) / 4.0);
    EXPECT_EQ(coarse[1][2], (13 + 14 + 23 + 24) / 4.0);
    EXPECT_EQ(coarse[2][1], (31 + 32 + 41 + 42) / 4.0);
    EXPECT_EQ(coarse[2][2], (33 + 34 + 43 + 44) / 4.0);
    EXPECT_EQ(coarse[3][3], 99.0); // outside 1..nbx, 1..nby: untouched
}

// One source cell of width 1 centred over target cell (20, 20) of a 40 x 40
// grid of width 1, at |h| = 2.5: the window is A = 10 cells, so target
// columns and rows trunc(20 - 10.5) = 9 to trunc(20 + 10.5) = 30.
TEST(InterseamStress, OneSourceCellMatchesTheClosedFormInsideItsWindow)
{
    for (double h : {2.5, -2.5}) {
        Model md;
        const double c = 0.02;
        // The target starts at 7 to show that the kernel adds to what is there. Cells outside the
        // window must still be exactly 7.
        DMatrix src = Grid(1, 1, c), dst = Grid(40, 40, 7.0);
        InterseamStress(md.m, md.m, md.dlg, tavisk::projection::Grid{src, 1, 1, 1.0, 119.0, -31.0}, tavisk::projection::Grid{dst, 40, 40, 1.0, 100.0, -50.0}, h, false);
        const double E = 2e10, lambda = 3.0, D = 4 * lambda * 2.5;
        // With h squared, both signs give the same stress. Here D = 4 x 3 x 2.5 = 30 and the peak
        // is -4e8 / (8 pi x 18.75), about -848826.
        const double peak = -c * E / (kEightPi * lambda * h * h);
        EXPECT_NEAR(dst[20][20] - 7.0, peak, 1e-12 * std::fabs(peak));
        for (int k = 1; k <= 40; ++k) {
            for (int l = 1; l <= 40; ++l) {
                const bool inside = k >= 9 && k <= 30 && l >= 9 && l <= 30;
                // The cut is sharp and not a fade to zero: at k = 30, l = 20 the closed form still
                // gives about 8 percent of the peak, with opposite sign, yet column 31 must stay
                // untouched.
                if (!inside) {
                    EXPECT_EQ(dst[k][l], 7.0) << k << "," << l;
                    continue;
                }
                const double r2 = (k - 20.0) * (k - 20.0) + (l - 20.0) * (l - 20.0);
                const double expected = c * E / (kEightPi * lambda * h * h) * (r2 / D - 1) * std::exp(-r2 / D);
                // The factor r2 / D - 1 changes sign at r2 = 30, so a tolerance relative to the
                // local value would be too strict there; the peak sets it instead.
                EXPECT_NEAR(dst[k][l] - 7.0, expected, 1e-11 * std::fabs(peak)) << k << "," << l;
            }
        }
    }
}

TEST(InterseamStress, MirrorIsTheNegatedSourceAndLeavesTheSourceBitForBit)
{
    Model md;
    DMatrix src = Source(17, 13), before = Source(17, 13);
    DMatrix plain = Grid(30, 25), image = Grid(30, 25);
    InterseamStress(md.m, md.m, md.dlg, tavisk::projection::Grid{src, 17, 13, 2.0, 3.0, 4.0}, tavisk::projection::Grid{plain, 30, 25, 1.5, 0.0, 0.0}, 6.0, false);
    InterseamStress(md.m, md.m, md.dlg, tavisk::projection::Grid{src, 17, 13, 2.0, 3.0, 4.0}, tavisk::projection::Grid{image, 30, 25, 1.5, 0.0, 0.0}, 6.0, true);
    EXPECT_TRUE(SameBits(src, before, 17, 13));
    for (int k = 1; k <= 30; ++k)
        for (int l = 1; l <= 25; ++l) EXPECT_EQ(image[k][l], -plain[k][l]);
    // Two grids of zeros would pass the comparison above, so one cell must be shown to hold a
    // load.
    EXPECT_GT(std::fabs(plain[10][10]), 0.0);
}

TEST(InterseamStress, SumOfSourcesIsTheSumOfProjections)
{
    Model md;
    DMatrix c1 = Source(12, 12), c2 = Grid(12, 12), sum = Grid(12, 12);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) {
            c2[i][j] = 0.01 * (i - j);
            sum[i][j] = c1[i][j] + c2[i][j];
        }
    DMatrix twice = Grid(20, 20), once = Grid(20, 20);
    InterseamStress(md.m, md.m, md.dlg, tavisk::projection::Grid{c1, 12, 12, 1.0, 2.0, 2.0}, tavisk::projection::Grid{twice, 20, 20, 1.0, 0.0, 0.0}, 3.0, false);
    InterseamStress(md.m, md.m, md.dlg, tavisk::projection::Grid{c2, 12, 12, 1.0, 2.0, 2.0}, tavisk::projection::Grid{twice, 20, 20, 1.0, 0.0, 0.0}, 3.0, false);
    InterseamStress(md.m, md.m, md.dlg, tavisk::projection::Grid{sum, 12, 12, 1.0, 2.0, 2.0}, tavisk::projection::Grid{once, 20, 20, 1.0, 0.0, 0.0}, 3.0, false);
    double scale;
    const double d = MaxAbsDiff(twice, once, 20, 20, scale);
    // The two calls add their terms in another order than the single one, so the results agree to
    // rounding and not bit for bit.
    EXPECT_LT(d, 1e-12 * scale);
}

TEST(InterseamStress, FarSourceLeavesTheTargetUnchanged)
{
    Model md;
    DMatrix src = Source(10, 10), dst = Source(10, 10), before = Source(10, 10);
    InterseamStress(md.m, md.m, md.dlg, tavisk::projection::Grid{src, 10, 10, 1.0, 500.0, 0.0}, tavisk::projection::Grid{dst, 10, 10, 1.0, 0.0, 0.0}, 2.0, false);
    // The source origin lies 1e12 and 3e12 cells away, more than a 32-bit int can hold, so window
    // bounds must be limited to the grid before they become int indices.
    InterseamStress(md.m, md.m, md.dlg, tavisk::projection::Grid{src, 10, 10, 1.0, -1e12, 3e12}, tavisk::projection::Grid{dst, 10, 10, 1.0, 0.0, 0.0}, 2.0, true);
    EXPECT_TRUE(SameBits(dst, before, 10, 10));
}

TEST(InterseamStress, ProgressOncePerSourceLine)
{
    Model md;
    DMatrix src = Source(3, 4), dst = Grid(5, 5);
    InterseamStress(md.m, md.m, md.dlg, tavisk::projection::Grid{src, 3, 4, 1.0, 0.0, 0.0}, tavisk::projection::Grid{dst, 5, 5, 1.0, 0.0, 0.0}, 1.0, false);
    const auto& c = md.dlg.calls;
    // One begin, a gridline and a time for each of the three source lines, and one end make 8
    // calls. The percentage is cut to an integer: 100 / 3 gives 33 and 200 / 3 gives 66.
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c[0], "BeginProjectionDisplay()");
    EXPECT_EQ(c[1], "SetGridline(1,33)");
    EXPECT_EQ(c[3], "SetGridline(2,66)");
    EXPECT_EQ(c[5], "SetGridline(3,100)");
    for (int n : {2, 4, 6}) EXPECT_EQ(c[n].rfind("SetElapsedTime(", 0), 0u);
    EXPECT_EQ(c[7], "EndProjectionDisplay()");
}

// Source and target of different widths and origins, windows cut by the grid
// edges on every side, both signs of h, mirror on and off.
TEST(InterseamStress, AgreesWithTheLiteralLoop)
{
    struct Case {
        double a, srcX, srcY, h;
        int mirror;
    };
    for (const Case c : {Case{2.0, -7.3, 11.1, 4.0, 0}, Case{1.0, 3.25, -2.5, -9.5, 1}, Case{5.0, -40.0, -40.0, 2.2, 0},
                         Case{0.5, 10.0, 5.0, 30.0, 1}}) {
        Model fast, slow;
        DMatrix src = Source(23, 17), before = Source(23, 17);
        // Both targets start at 1, so a kernel that overwrote instead of adding would differ from
        // the other.
        DMatrix a = Grid(31, 27, 1.0), b = Grid(31, 27, 1.0);
        InterseamStress(fast.m, fast.m, fast.dlg, tavisk::projection::Grid{src, 23, 17, c.a, c.srcX, c.srcY}, tavisk::projection::Grid{a, 31, 27, 1.5, 0.5, -1.0}, c.h, c.mirror == 1);
        reference::InterseamStress(slow.m, slow.dlg, src, 23, 17, c.a, c.srcX, c.srcY, b, 31, 27, 1.5, 0.5, -1.0, c.h,
                                   c.mirror);
        double scale;
        const double d = MaxAbsDiff(a, b, 31, 27, scale);
        EXPECT_LT(d, 1e-10 * scale) << "h " << c.h;
        EXPECT_TRUE(SameBits(src, before, 23, 17));
        EXPECT_EQ(CallsWithoutTimes(fast.dlg), CallsWithoutTimes(slow.dlg));
    }
}

TEST(RemoteDisplacements, OneSourceCellMatchesTheClosedForm)
{
    const double c = 0.5, a = 2.0, lambda = 3.0;
    for (double h : {8.0, -8.0}) {
        Model md;
        DMatrix src = Grid(1, 1, c), dst = Grid(9, 9);
        // Source centre over the centre of target cell (5, 5).
        RemoteDisplacements(md.m, md.m, md.dlg, md.notices, tavisk::projection::Grid{src, 1, 1, a, 8.0, 8.0}, tavisk::projection::Grid{dst, 9, 9, 2.0, 0.0, 0.0}, h, false);
        // The kernel is odd in h: 0.5 x 4 / (8 pi x 3 x 8) is about 0.003316, and h = -8 gives the
        // same with a minus sign.
        const double straight = c * a * a / (kEightPi * lambda * h);
        EXPECT_NEAR(dst[5][5], straight, 1e-14 * std::fabs(straight));
        const double D = 4 * lambda * std::fabs(h);
        for (int k = 1; k <= 9; ++k)
            for (int l = 1; l <= 9; ++l) {
                // The 4.0 is the square of the target cell width 2, which turns cell distances
                // into lengths.
                const double r2 = 4.0 * ((k - 5) * (k - 5) + (l - 5) * (l - 5));
                EXPECT_NEAR(dst[k][l], straight * std::exp(-r2 / D), 1e-13 * std::fabs(straight));
            }
    }
}

TEST(RemoteDisplacements, MirrorWithOppositeSeparationIsTheSameAndSourceIsKept)
{
    Model md;
    DMatrix src = Source(11, 9), before = Source(11, 9);
    DMatrix plain = Grid(12, 10), image = Grid(12, 10);
    RemoteDisplacements(md.m, md.m, md.dlg, md.notices, tavisk::projection::Grid{src, 11, 9, 1.0, 0.0, 0.0}, tavisk::projection::Grid{plain, 12, 10, 1.0, 0.3, 0.0}, 5.0, false);
    RemoteDisplacements(md.m, md.m, md.dlg, md.notices, tavisk::projection::Grid{src, 11, 9, 1.0, 0.0, 0.0}, tavisk::projection::Grid{image, 12, 10, 1.0, 0.3, 0.0}, -5.0, true);
    // The mirror negates the convergence and the opposite h negates the divisor, so the two signs
    // cancel without a rounding difference.
    EXPECT_TRUE(SameBits(plain, image, 12, 10));
    EXPECT_TRUE(SameBits(src, before, 11, 9));
}

TEST(RemoteDisplacements, WideUniformSourceMovesAFarTargetByHalfItsConvergence)
{
    Model md;
    const double c = 0.8;
    DMatrix src = Grid(100, 100, c), below = Grid(3, 3), above = Grid(3, 3);
    // sqrt(4 lambda |h|) is about 11 cells; the target sits 50 cells from every edge.
    RemoteDisplacements(md.m, md.m, md.dlg, md.notices, tavisk::projection::Grid{src, 100, 100, 1.0, 0.0, 0.0}, tavisk::projection::Grid{below, 3, 3, 1.0, 48.5, 48.5}, 10.0, false);
    RemoteDisplacements(md.m, md.m, md.dlg, md.notices, tavisk::projection::Grid{src, 100, 100, 1.0, 0.0, 0.0}, tavisk::projection::Grid{above, 3, 3, 1.0, 48.5, 48.5}, -10.0, false);
    // Summed over a wide source, exp(-r2 / D) approaches pi D = 4 pi lambda |h|. Divided by 8 pi
    // lambda h this leaves c / 2 = 0.4, with the sign of h.
    EXPECT_NEAR(below[2][2], c / 2, 1e-9);
    EXPECT_NEAR(above[2][2], -c / 2, 1e-9);
}

TEST(RemoteDisplacements, ConsoleLineEveryTenthRowAndProgress)
{
    Model md;
    DMatrix src = Source(25, 3), dst = Grid(4, 4);
    RemoteDisplacements(md.m, md.m, md.dlg, md.notices, tavisk::projection::Grid{src, 25, 3, 1.0, 0.0, 0.0}, tavisk::projection::Grid{dst, 4, 4, 1.0, 0.0, 0.0}, 3.0, false);
    EXPECT_EQ(md.notices.console,
              "Calculating Remote Displacement for Row 10\nCalculating Remote Displacement for Row 20\n\n");
    const auto& c = md.dlg.calls;
    // Each of the 25 rows makes two calls and the end adds one, so row i has its gridline at index
    // 2 (i - 1), 48 for the last.
    ASSERT_EQ(c.size(), 51u);
    EXPECT_EQ(c[0], "SetGridline(1,4)");
    EXPECT_EQ(c[1].rfind("SetElapsedTime(", 0), 0u);
    EXPECT_EQ(c[48], "SetGridline(25,100)");
    EXPECT_EQ(c[50], "EndProjectionDisplay()");
    // Unlike InterseamStress, this kernel ends the progress display but does not begin it.
    EXPECT_EQ(md.dlg.Count("BeginProjectionDisplay"), 0);
}

TEST(RemoteDisplacements, AgreesWithTheLiteralLoop)
{
    for (int mirror : {0, 1}) {
        Model fast, slow;
        DMatrix src = Source(21, 14), before = Source(21, 14);
        DMatrix a = Grid(18, 23, -0.1), b = Grid(18, 23, -0.1);
        RemoteDisplacements(fast.m, fast.m, fast.dlg, fast.notices, tavisk::projection::Grid{src, 21, 14, 2.0, -3.0, 4.5}, tavisk::projection::Grid{a, 18, 23, 1.5, 1.0, 2.0}, -6.5, mirror == 1);
        reference::RemoteDisplacements(slow.m, slow.dlg, slow.notices, src, 21, 14, 2.0, -3.0, 4.5, b, 18, 23, 1.5, 1.0, 2.0, -6.5, mirror);
        double scale;
        const double d = MaxAbsDiff(a, b, 18, 23, scale);
        EXPECT_LT(d, 1e-10 * scale);
        EXPECT_TRUE(SameBits(src, before, 21, 14));
        EXPECT_EQ(CallsWithoutTimes(fast.dlg), CallsWithoutTimes(slow.dlg));
        EXPECT_EQ(fast.notices.console, slow.notices.console);
    }
}

// W is the input field; SX and SY receive the slopes and EX and EY the strains along X and Y. Run
// works on these grids in place, so a test that reuses one starts from its earlier results.
struct Strains {
    int nx, ny;
    DMatrix W, SX, SY, EX, EY;
    Strains(int x, int y) : nx(x), ny(y), W(Grid(x, y)), SX(Grid(x, y)), SY(Grid(x, y)), EX(Grid(x, y)), EY(Grid(x, y)) {}
    void Run(CModelDat& m, double width) { RemoteStrains(m, nx, ny, W, width, SX, SY, EX, EY); }
};

TEST(RemoteStrains, LinearFieldHasSlopeAndNoStrain)
{
    Model md;
    Strains s(8, 6);
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 6; ++j) s.W[i][j] = 0.01 * i;
    s.Run(md.m, 2.0);
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 6; ++j) {
            EXPECT_NEAR(s.SX[i][j], 0.005, 1e-15);
            EXPECT_EQ(s.SY[i][j], 0.0);
            // Strain goes with the root of curvature, which enlarges rounding: a residue of 1e-17
            // already gives sqrt(0.024 x 1e-17), about 5e-10. Along Y equal values are subtracted,
            // so zero is exact there.
            EXPECT_NEAR(s.EX[i][j], 0.0, 1e-6); // curvature only from rounding
            EXPECT_EQ(s.EY[i][j], 0.0);         // zero curvature gives zero strain
        }
}

// W = beta (i x)^2 along X: curvature 2 beta, strain -sqrt(0.048 |beta|) in
// meters; the same numbers in inches are converted to meters first and W is
// given back in inches.
TEST(RemoteStrains, ParabolicFieldInMetersAndInInches)
{
    const double beta = 0.003, x = 2.0;
    for (int units : {2, 0}) {
        SCOPED_TRACE(units);
        Model md;
        md.m.m_unitSystem = units;
        Strains s(7, 5);
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) s.W[i][j] = beta * (i * x) * (i * x);
        s.Run(md.m, x);
        // In meters this is -sqrt(0.048 x 0.003) = -0.012.
        double expected = -std::sqrt(0.048 * beta);
        if (units == 0) {
            // The cell width is converted with 0.0254 rounded to single precision, but W with the
            // double 0.0254. The factors differ by about 1.2e-8 relative, more than the 1e-9
            // tolerance below, so the expected value has to use both.
            const double xm = x * 0.02539999969303608;
            const double kappa = 0.0254 * 2 * beta * x * x / (xm * xm);
            expected = -std::sqrt(0.024 * kappa);
        }
        // The edge cells are included: they lack a neighbour on one side, yet must show the same
        // strain as the interior.
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) {
                EXPECT_NEAR(s.EX[i][j], expected, 1e-9 * std::fabs(expected)) << i << "," << j;
                EXPECT_EQ(s.EY[i][j], 0.0);
                EXPECT_NEAR(s.W[i][j], beta * (i * x) * (i * x), 1e-15 * s.W[7][5]);
            }
        // The slope is taken backwards, from cell 3 to cell 4: in meters (0.192 - 0.108) / 2 =
        // 0.042, where a forward difference would give 0.054.
        EXPECT_NEAR(s.SX[4][1], (s.W[4][1] - s.W[3][1]) * (units == 0 ? 0.0254 / (x * 0.02539999969303608) : 1 / x),
                    1e-12);
    }
}

TEST(RemoteStrains, SignsAndNarrowGrid)
{
    Model md;
    Strains s(3, 4);
    // Column 2 bulges downwards (negative W, positive curvature along X): the
    // strain's sign is -sgn(W) sgn(kappa) = +; row curvature along Y is 0.
    for (int j = 1; j <= 4; ++j) {
        s.W[1][j] = -0.001;
        s.W[2][j] = -0.003;
        s.W[3][j] = -0.001;
    }
    s.Run(md.m, 1.0);
    // The curvature at column 2 is -0.001 + 2 x 0.003 - 0.001 = 0.004, which gives a strain of
    // about 0.0098.
    const double expected = std::sqrt(0.024 * 0.004);
    for (int j = 1; j <= 4; ++j) {
        EXPECT_NEAR(s.EX[2][j], expected, 1e-12);
        // With three columns only the middle one has both neighbours, so the outer two must take
        // over its strain exactly.
        EXPECT_EQ(s.EX[1][j], s.EX[2][j]);
        EXPECT_EQ(s.EX[3][j], s.EX[2][j]);
        EXPECT_EQ(s.EY[2][j], 0.0);
    }
    // Where W is exactly zero the strain is zero whatever the curvature.
    Strains z(3, 3);
    // The neighbours give cell (2, 2) a curvature of 0.004 as above while its own W stays 0, so
    // only the sign of W can make the strain vanish.
    z.W[1][2] = 0.002;
    z.W[3][2] = 0.002;
    z.Run(md.m, 1.0);
    EXPECT_EQ(z.EX[2][2], 0.0);
}

} // namespace

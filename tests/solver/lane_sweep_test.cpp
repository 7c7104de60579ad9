// The sweep that updates eight columns at once as lanes gives the plain
// column-by-column sweep (SweepColumn over every column) bit for bit:
// convergences, the largest change and its element, and whether the sum of
// changes is finite,
// on grids whose sizes leave partial blocks and short columns, with mirror
// and interseam grids that are +0 (not read), -0 (read) or loads, and with
// ties and NaN changes for the largest-change rule.
#include "solver/sor_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

namespace sor = tavisk::sor;

// A one-based grid 0..nx+1 x 0..ny+1 in one block.
struct Grid {
    std::vector<double> cells;
    std::vector<double*> columns;
    Grid(int nx, int ny, double fill) : cells(static_cast<std::size_t>(nx + 2) * (ny + 2), fill)
    {
        for (int i = 0; i <= nx + 1; ++i) columns.push_back(cells.data() + static_cast<std::size_t>(i) * (ny + 2));
    }
    double** P() { return columns.data(); }
};

enum class Extra { PositiveZero, NegativeZero, Loads };

struct Seam {
    int nx, ny;
    Grid w, stress, overburden, mirror, interseam;
    Seam(int x, int y, Extra mi, Extra is, unsigned seed)
        : nx(x), ny(y), w(x, y, 0.0), stress(x, y, 0.0), overburden(x, y, 0.0), mirror(x, y, 0.0),
          interseam(x, y, 0.0)
    {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (double& v : w.cells) v = 0.01 * u(rng);
        for (double& v : stress.cells) v = 1e6 * u(rng);
        for (double& v : overburden.cells) v = 1e7 * (1.0 + 0.1 * u(rng));
        auto extra = [&](Grid& g, Extra e) {
            for (double& v : g.cells) v = e == Extra::Loads ? 2e5 * u(rng) : (e == Extra::NegativeZero ? -0.0 : 0.0);
        };
        extra(mirror, mi);
        extra(interseam, is);
    }
    sor::Loads Loads() { return {stress.P(), overburden.P(), mirror.P(), interseam.P()}; }
};

// The plain order: one column after the other, rows upwards.
void PlainSweep(Seam& s, const sor::Constants& k, sor::Largest& L)
{
    double m = 0.0, check = 0.0;
    int X = L.x, Y = L.y;
    double** w = s.w.P();
    for (int i = 1; i <= s.nx; ++i)
        sor::detail::SweepColumn(w[i - 1], w[i], w[i + 1], s.stress.P()[i], s.overburden.P()[i], s.mirror.P()[i],
                                 s.interseam.P()[i], i, 1, s.ny, k, nullptr, m, X, Y, check);
    L = {m, X, Y, check};
}

// Threading is forced so that the three-thread runs below use three bands
// (this suite also runs under ThreadSanitizer).
class LaneSweep : public ::testing::Test {
protected:
    void SetUp() override { setenv("TAVISK_FORCE_THREADS", "1", 1); }
    void TearDown() override { unsetenv("TAVISK_FORCE_THREADS"); }
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameSweeps(Seam& plain, Seam& lanes, int sweeps, int threads)
{
    const sor::Constants k = sor::MakeConstants(1.7, 8.0, 2e10, 1.0);
    sor::Largest a, b;
    sor::Loads loads = lanes.Loads();
    sor::MarkZeroLoads(loads, lanes.nx, lanes.ny);
    for (int n = 0; n < sweeps; ++n) {
        SCOPED_TRACE(n);
        PlainSweep(plain, k, a);
        sor::SweepTwoPass(lanes.w.P(), loads, lanes.nx, lanes.ny, k, nullptr, b, threads);
        ASSERT_EQ(std::memcmp(plain.w.cells.data(), lanes.w.cells.data(), plain.w.cells.size() * sizeof(double)), 0);
        EXPECT_TRUE(SameBits(a.m, b.m));
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        // The sum of changes only has to show a non-finite convergence (it is
        // summed per column, so its rounding follows the column blocks).
        EXPECT_EQ(std::isfinite(a.check), std::isfinite(b.check));
    }
}

TEST_F(LaneSweep, SameNumbersAsThePlainColumnOrder)
{
    struct Case {
        int nx, ny;
        Extra mirror, interseam;
    };
    const Case cases[] = {
        {8, 1, Extra::PositiveZero, Extra::PositiveZero},  // one row: every step a ramp step
        {8, 7, Extra::Loads, Extra::PositiveZero},         // fewer rows than lanes
        {9, 8, Extra::PositiveZero, Extra::Loads},         // one column left over
        {21, 13, Extra::NegativeZero, Extra::NegativeZero}, // -0 grids must still be subtracted
        {36, 40, Extra::Loads, Extra::Loads},              // a block of four left over
        {64, 33, Extra::PositiveZero, Extra::NegativeZero},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny);
        for (int threads : {1, 3}) {
            SCOPED_TRACE(threads);
            Seam plain(c.nx, c.ny, c.mirror, c.interseam, seed), lanes(c.nx, c.ny, c.mirror, c.interseam, seed);
            ExpectSameSweeps(plain, lanes, 4, threads);
        }
        ++seed;
    }
}

// Only a grid of +0 everywhere is left out: a single -0 or a tiny load keeps it.
TEST_F(LaneSweep, ZeroLoadGridsAreRecognised)
{
    struct Case {
        double value;
        bool zero;
    };
    for (const Case c : {Case{0.0, true}, Case{-0.0, false}, Case{1e-300, false},
                         Case{std::numeric_limits<double>::quiet_NaN(), false}}) {
        Grid g(5, 4, 0.0);
        g.P()[5][4] = c.value;
        g.P()[0][0] = 7.0; // ghost border: not part of the grid
        EXPECT_EQ(sor::AllPositiveZero(g.P(), 5, 4), c.zero) << c.value;
    }
}

// Equal changes in several lanes and rows, and NaN changes: the first element
// in sweep order with the largest magnitude wins, a NaN never does, and the
// sum of changes is not finite.
TEST_F(LaneSweep, TiesAndNaNFollowTheSweepOrder)
{
    for (bool nan : {false, true}) {
        SCOPED_TRACE(nan);
        Seam plain(24, 12, Extra::PositiveZero, Extra::PositiveZero, 9), lanes(24, 12, Extra::PositiveZero,
                                                                              Extra::PositiveZero, 9);
        for (Seam* s : {&plain, &lanes}) {
            std::fill(s->w.cells.begin(), s->w.cells.end(), 0.0);
            std::fill(s->stress.cells.begin(), s->stress.cells.end(), 0.0);
            std::fill(s->overburden.cells.begin(), s->overburden.cells.end(), 0.0);
            // Isolated equal loads: no earlier load in their column or row.
            for (const auto& [i, j] : {std::pair{12, 3}, std::pair{3, 9}, std::pair{20, 1}, std::pair{6, 6}})
                s->overburden.P()[i][j] = -1e6;
            if (nan) s->stress.P()[10][2] = std::numeric_limits<double>::quiet_NaN();
        }
        ExpectSameSweeps(plain, lanes, 1, 3);
        EXPECT_EQ(std::isfinite(plain.w.P()[10][2]), !nan);
    }
}

} // namespace

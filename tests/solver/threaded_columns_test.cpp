// Block averaging and the remote strains on several threads write the
// one-thread grids bit for bit, on grids that no thread count splits evenly.
#include "support/grid_fill.h"
#include "core/model_dat.h"
#include "solver/block_average.h"
#include "solver/transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct ForcedThreads {
    ForcedThreads() { setenv("TAVISK_FORCE_THREADS", "1", 1); }
    ~ForcedThreads() { unsetenv("TAVISK_FORCE_THREADS"); }
};

bool SameBits(const DMatrix& a, const DMatrix& b, int nx, int ny)
{
    for (int i = 1; i <= nx; ++i)
        if (std::memcmp(&a[i][1], &b[i][1], sizeof(double) * ny) != 0) return false;
    return true;
}

// Convergences of both signs, exact zeros and a negative zero; sums of these
// round differently in another order.
DMatrix Field(int nx, int ny)
{
    DMatrix g = Grid(nx, ny);
    for (int i = 1; i <= nx; ++i) {
        for (int j = 1; j <= ny; ++j) {
            const double v = 0.3 * std::sin(0.61 * i * j + 0.2 * i) + 1e-7 * i - 0.01;
            g[i][j] = (i + 2 * j) % 11 == 0 ? 0.0 : (i * j) % 13 == 0 ? -0.0 : v;
        }
    }
    return g;
}

TEST(ThreadedColumns, BlockAverageKeepsEveryBlockSum)
{
    const ForcedThreads forced;
    struct Case {
        int nx, ny, b;
    };
    // Blocks of one, blocks that leave fine cells past the last whole block
    // (added into a cell past nbx that is not read), fewer blocks than threads
    // and none at all.
    const Case cases[] = {{13, 9, 1}, {13, 9, 2}, {17, 11, 3}, {10, 7, 4}, {7, 5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " in blocks of " << c.b);
        const DMatrix fine = Field(c.nx, c.ny);
        const int nbx = c.nx / c.b, nby = c.ny / c.b;
        DMatrix one = Grid(c.nx, c.ny, 99.0);
        BlockAverage(fine, c.nx, c.ny, one, nbx, nby, c.b, 1);
        if (nbx > 0 && nby > 0) {
            EXPECT_NE(one[nbx][nby], 99.0);
        }
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(threads);
            DMatrix many = Grid(c.nx, c.ny, 99.0);
            BlockAverage(fine, c.nx, c.ny, many, nbx, nby, c.b, threads);
            EXPECT_TRUE(SameBits(one, many, c.nx, c.ny)); // the unread cells too
        }
    }
}

TEST(ThreadedColumns, RemoteStrainsInMetresAndInchesKeepEveryValue)
{
    const ForcedThreads forced;
    struct Case {
        int units, nx, ny;
    };
    const Case cases[] = {{2, 13, 9}, {0, 13, 9}, {1, 3, 2}, {2, 2, 5}};
    struct Strains {
        DMatrix W, SX, SY, EX, EY;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units << ", " << c.nx << " x " << c.ny);
        CModelDat m;
        m.m_unitSystem = c.units;
        auto run = [&](int threads) {
            Strains s{Field(c.nx, c.ny), Grid(c.nx, c.ny, 99.0), Grid(c.nx, c.ny, 99.0), Grid(c.nx, c.ny, 99.0),
                      Grid(c.nx, c.ny, 99.0)};
            RemoteStrains(m, c.nx, c.ny, s.W, 2.5, s.SX, s.SY, s.EX, s.EY, threads);
            return s;
        };
        const Strains one = run(1);
        EXPECT_NE(one.SY[c.nx][c.ny], 99.0);
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(threads);
            const Strains many = run(threads);
            // W is scaled to metres and back in inch units: the same bits too.
            EXPECT_TRUE(SameBits(one.W, many.W, c.nx, c.ny));
            EXPECT_TRUE(SameBits(one.SX, many.SX, c.nx, c.ny));
            EXPECT_TRUE(SameBits(one.SY, many.SY, c.nx, c.ny));
            EXPECT_TRUE(SameBits(one.EX, many.EX, c.nx, c.ny));
            EXPECT_TRUE(SameBits(one.EY, many.EY, c.nx, c.ny));
        }
    }
}

} // namespace

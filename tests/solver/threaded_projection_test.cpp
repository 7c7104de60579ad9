// The projections on several threads give the one-thread sums bit for bit and
// tell their observer the same lines in the same order, from the calling
// thread; an observer that ends the run stops every thread.
#include "support/grid_fill.h"
#include "solver/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Area = tavisk::projection::Grid;

class Recorder : public tavisk::projection::RowObserver {
public:
    std::vector<std::string> calls;
    std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
    int quitAt = 0;
    void BeforeRow(int i, int n) override { Note("B", i, n); }
    void AfterRow(int i, int n) override
    {
        Note("A", i, n);
        if (i == quitAt) throw std::runtime_error("quit");
    }

private:
    void Note(const char* what, int i, int n)
    {
        otherThread = otherThread || std::this_thread::get_id() != caller;
        calls.push_back(std::string(what) + std::to_string(i) + "/" + std::to_string(n));
    }
};

// A source with a line of exact zeros (a skipped source line) and signs of
// both kinds; the target starts non-zero because the kernels add into it.
DMatrix Source(int nx, int ny)
{
    DMatrix g = Grid(nx, ny);
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) g[i][j] = (i == 3) ? 0.0 : 0.2 * std::sin(0.41 * i * j) - 0.05;
    return g;
}

DMatrix Target(int nx, int ny)
{
    DMatrix g = Grid(nx, ny);
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) g[i][j] = ((i + j) % 5 == 0) ? -0.0 : 1e3 * std::cos(0.1 * i);
    return g;
}

bool SameBits(const DMatrix& a, const DMatrix& b, int nx, int ny)
{
    for (int i = 1; i <= nx; ++i)
        if (std::memcmp(&a[i][1], &b[i][1], sizeof(double) * ny) != 0) return false;
    return true;
}

struct ProjectionCase {
    const char* name;
    int snx, sny;
    double a, sx, sy;
    int nx, ny;
    double e, x0, y0, h;
    bool mirror;
};

TEST(ThreadedProjection, SameBitsAndObserverCallsForEveryThreadCount)
{
    setenv("TAVISK_FORCE_THREADS", "1", 1);
    const ProjectionCase cases[] = {
        {"coarse blocks onto a seam, overlapping", 9, 11, 20.0, 0.0, 0.0, 37, 29, 5.0, 10.0, -30.0, 25.0, false},
        {"mirror image, narrow window", 14, 12, 5.0, 0.0, 0.0, 14, 12, 5.0, 0.0, 0.0, -8.0, true},
        {"source partly beside the target", 10, 10, 5.0, 120.0, 0.0, 23, 31, 5.0, 0.0, 0.0, 40.0, false},
    };
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DMatrix src = Source(c.snx, c.sny);
        const Area s{src, c.snx, c.sny, c.a, c.sx, c.sy};
        for (bool stress : {true, false}) {
            SCOPED_TRACE(stress ? "stress" : "displacement");
            auto run = [&](int threads, DMatrix& out, Recorder& rec) {
                const Area d{out, c.nx, c.ny, c.e, c.x0, c.y0};
                if (stress) tavisk::projection::ProjectStress(s, d, c.h, 2e10, 3.0, c.mirror, &rec, threads);
                else tavisk::projection::ProjectDisplacement(s, d, c.h, 3.0, c.mirror, &rec, threads);
            };
            DMatrix one = Target(c.nx, c.ny);
            Recorder rec1;
            run(1, one, rec1);
            ASSERT_FALSE(SameBits(one, Target(c.nx, c.ny), c.nx, c.ny));
            for (int threads : {2, 3, 7}) {
                SCOPED_TRACE(threads);
                DMatrix many = Target(c.nx, c.ny);
                Recorder rec;
                run(threads, many, rec);
                EXPECT_TRUE(SameBits(one, many, c.nx, c.ny));
                EXPECT_EQ(rec.calls, rec1.calls);
                EXPECT_FALSE(rec.otherThread);
            }
        }
    }

    // An observer that throws (the user quits) ends the projection on every
    // thread and the exception reaches the caller.
    const DMatrix src = Source(12, 12);
    DMatrix out = Target(30, 30);
    Recorder quitting;
    quitting.quitAt = 4;
    EXPECT_THROW(tavisk::projection::ProjectDisplacement(Area{src, 12, 12, 5.0, 0, 0}, Area{out, 30, 30, 5.0, 0, 0},
                                                         20.0, 3.0, false, &quitting, 3),
                 std::runtime_error);
    EXPECT_EQ(quitting.calls.back(), "A4/12");
    unsetenv("TAVISK_FORCE_THREADS");
}

} // namespace

// The SOR sweep on several threads gives the one-thread solve bit for bit:
// convergences, stresses, iteration count, largest change and its element,
// report lines, warnings and display calls, over models that exercise the
// band hand-over (faults, symmetry edges, every law, roof-floor contact) and
// the sweep-order rule for ties of the largest change; and when a seam solved
// beside others sweeps with a lent thread.
#include "seam_fixture.h"
#include "solver/element_stress.h"
#include "solver/law_table.h"
#include "solver/lent_runs.h"
#include "solver/sor_kernel.h"
#include "solver/sweep_pipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Threading is forced so that the small grids here use every band.
class ForcedThreads : public ::testing::Test {
protected:
    void SetUp() override { setenv("TAVISK_FORCE_THREADS", "1", 1); }
    void TearDown() override { unsetenv("TAVISK_FORCE_THREADS"); }
};

bool SameBits(const DMatrix& a, const DMatrix& b, int i0, int i1, int j0, int j1)
{
    for (int i = i0; i <= i1; ++i)
        if (std::memcmp(&a[i][j0], &b[i][j0], sizeof(double) * (j1 - j0 + 1)) != 0) return false;
    return true;
}

struct SolveCase {
    const char* name;
    int nx, ny;
    std::function<void(SeamFixture&)> setup;
    bool fault = false;
    bool expectContact = false;
};

void Opening(SeamFixture& f, int i0, int i1, int j0, int j1, char code = '1')
{
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) f.codes[i][j] = code;
}

// Stripes of all six laws across the rows, so that law runs are cut by the
// band edges, and an opening (columns i0..i1, rows j0..j1) deep enough for
// roof-floor contact.
void MixedLawsWith(SeamFixture& f, int i0, int i1, int j0, int j1)
{
    f.SetMaterial('B', 2, 8e6, 0.004, 2e6, 0.02);
    f.SetMaterial('C', 3, 6e6, 0.003, 1e8);
    f.SetMaterial('D', 4, 1e6, 0.05, 1e8, 1.5);
    f.SetMaterial('E', 5, 1e8, 2e8, 2e7, 1.2);
    f.SetMaterial('F', 6, 5e8, 0, 1.0);
    const char stripes[] = "ABCDEF";
    for (int i = 1; i <= f.m.m_numX; ++i)
        for (int j = 1; j <= f.m.m_numY; ++j) f.codes[i][j] = stripes[(j / 3 + i / 7) % 6];
    // Start the opening closed beyond its height: its elements are in contact
    // in the first sweeps.
    Opening(f, i0, i1, j0, j1);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) f.disp[i][j] = 1.5 * f.thickness;
    f.m.m_convergence = 1e-9;
}

void MixedLaws(SeamFixture& f) { MixedLawsWith(f, 8, 30, 4, 20); }

TEST_F(ForcedThreads, SolveIsBitIdenticalForEveryThreadCount)
{
    const SolveCase cases[] = {
        {"opening, all edges symmetric", 33, 29, [](SeamFixture& f) { Opening(f, 5, 20, 8, 25); }},
        {"no symmetric edge", 21, 26,
         [](SeamFixture& f) {
             f.m.m_bcNorth = f.m.m_bcEast = f.m.m_bcSouth = f.m.m_bcWest = 0;
             Opening(f, 3, 12, 2, 14);
         }},
        {"north and west symmetric", 18, 31,
         [](SeamFixture& f) {
             f.m.m_bcEast = f.m.m_bcSouth = 0;
             Opening(f, 1, 9, 20, 31);
         }},
        {"fault parallel to Y", 30, 24,
         [](SeamFixture& f) {
             f.m.m_faultParallelY = 1;
             f.m.m_faultXFirst = 13, f.m.m_faultXLast = 15, f.m.m_faultYFirst = 5, f.m.m_faultYLast = 19;
             Opening(f, 4, 12, 3, 22);
         },
         true},
        {"fault parallel to X", 26, 30,
         [](SeamFixture& f) {
             f.m.m_faultParallelY = 0;
             f.m.m_faultXFirst = 2, f.m.m_faultXLast = 21, f.m.m_faultYFirst = 11, f.m.m_faultYLast = 12;
             Opening(f, 5, 24, 2, 10);
         },
         true},
        {"mixed laws and roof-floor contact", 37, 23, MixedLaws, false, true},
    };
    for (const SolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        SeamFixture one(c.nx, c.ny);
        c.setup(one);
        one.m.m_threads = 1;
        const int n1 = one.Solve(c.fault);
        ASSERT_GT(n1, 10);
        if (c.expectContact) {
            ASSERT_GT(one.m.m_es1aCount, 0);
        }
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(threads);
            SeamFixture many(c.nx, c.ny);
            c.setup(many);
            many.m.m_threads = threads;
            EXPECT_EQ(many.Solve(c.fault), n1);
            EXPECT_TRUE(SameBits(one.disp, many.disp, 0, c.nx + 1, 0, c.ny + 1));
            EXPECT_TRUE(SameBits(one.stress, many.stress, 1, c.nx, 1, c.ny));
            EXPECT_EQ(std::memcmp(one.m.m_sorMaxChange[1], many.m.m_sorMaxChange[1], 2 * sizeof(double)), 0);
            EXPECT_EQ(many.Report(), one.Report());
            EXPECT_EQ(many.notices.console, one.notices.console);
            EXPECT_EQ(many.m.m_es1aCount, one.m.m_es1aCount);
            EXPECT_EQ(CallsWithoutTimes(many.dlg), CallsWithoutTimes(one.dlg));
        }
    }
}

// However the rows are dealt out to the bands (a solve moves them from sweep
// to sweep by the threads' speed), every number is that of one band.
TEST_F(ForcedThreads, AnyBandSplitGivesTheOneBandSweep)
{
    const int nx = 37, ny = 23;
    const std::vector<std::vector<int>> splits = {{1, 2}, {1, 23}, {1, 9, 10}, {1, 4, 17, 21, 22}};
    // Six sweeps with the laws from the opening closed beyond its height.
    auto sweeps = [&](SeamFixture& f, tavisk::sor::BandSplit* split, int threads) {
        MixedLaws(f);
        tavisk::sor::LawTable table;
        EXPECT_TRUE(tavisk::sor::BuildLawTable(f.m, f.m, f.notices, f.codes, nx, ny, table));
        const tavisk::sor::Constants k = tavisk::sor::MakeConstants(1.5, 3.0, 2e10, f.width);
        tavisk::sor::Largest L;
        std::vector<std::tuple<double, int, int>> largest;
        for (int n = 0; n < 6; ++n) {
            ApplyBoundaryConditions(f.m, f.disp);
            tavisk::sor::SweepWithLaws(
                f.disp, {f.stress, f.overburden, f.mirror, f.interseam}, nx, ny, k, nullptr, table, f.thickness,
                f.m.m_elasticModulus, L, [&](int i, int j) { ReportRoofFloorContact(f.m, f.notices, i, j); },
                threads, split);
            largest.emplace_back(L.m, L.x, L.y);
        }
        return largest;
    };
    SeamFixture one(nx, ny);
    const auto oneLargest = sweeps(one, nullptr, 1);
    ASSERT_FALSE(one.notices.console.empty()); // the contacts are told
    for (const std::vector<int>& first : splits) {
        SCOPED_TRACE(::testing::PrintToString(first));
        tavisk::sor::BandSplit split;
        split.SetFirstRows(first, ny);
        SeamFixture many(nx, ny);
        EXPECT_EQ(sweeps(many, &split, static_cast<int>(first.size())), oneLargest);
        EXPECT_EQ(split.Parts(), static_cast<int>(first.size()));
        EXPECT_TRUE(SameBits(one.disp, many.disp, 0, nx + 1, 0, ny + 1));
        EXPECT_TRUE(SameBits(one.stress, many.stress, 1, nx, 1, ny));
        EXPECT_EQ(many.notices.console, one.notices.console);
    }
}

// The pipelined sweeps on two threads leave the convergences and the
// mined-out elements' stresses of the one-thread sweeps wherever the solve
// ends: when the decision after a sweep says no more
// (the west part of the next sweep has already been swept and must be undone),
// when it throws (the user's stop, a diverging solve), and across runs of a
// few sweeps each, whose west part moves with the threads' speed.
TEST(SweepPipeline, EndsWithTheOneThreadSweepsNumbers)
{
    struct EndCase {
        const char* name;
        int nx, ny;
        int last;   // the decision after this sweep ends the solve
        bool raise; // by throwing
        int inARow; // sweeps per Run
    };
    const EndCase cases[] = {
        {"stop after the first sweep", 37, 23, 1, false, 50},   {"stop after sweep 6", 37, 23, 6, false, 50},
        {"stop after the last sweep of a run", 37, 23, 4, false, 4},
        {"throw after sweep 5", 37, 23, 5, true, 50},         {"throw after sweep 1", 37, 23, 1, true, 50},
        {"runs of three sweeps", 37, 23, 11, false, 3},        {"narrow grid", 5, 9, 7, false, 50},
        {"two columns", 2, 7, 4, true, 2},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const tavisk::sor::Constants k = tavisk::sor::MakeConstants(1.5, 3.0, 2e10, 5.0);
        auto prepare = [&](SeamFixture& f, tavisk::sor::LawTable& table) {
            MixedLawsWith(f, 1, (c.nx + 1) / 2, 2, c.ny - 2);
            f.m.m_bcEast = 0; // one edge without mirroring
            EXPECT_TRUE(tavisk::sor::BuildLawTable(f.m, f.m, f.notices, f.codes, c.nx, c.ny, table));
        };
        using Sweeps = std::vector<std::tuple<double, int, int>>;
        auto contact = [](SeamFixture& f) {
            return [&f](int i, int j) { ReportRoofFloorContact(f.m, f.notices, i, j); };
        };

        SeamFixture one(c.nx, c.ny);
        tavisk::sor::LawTable oneTable;
        prepare(one, oneTable);
        tavisk::sor::Largest oneL;
        Sweeps oneSweeps;
        for (int n = 0; n < c.last; ++n) {
            ApplyBoundaryConditions(one.m, one.disp);
            tavisk::sor::SweepWithLaws(one.disp, {one.stress, one.overburden, one.mirror, one.interseam}, c.nx, c.ny,
                                       k, nullptr, oneTable, one.thickness, one.m.m_elasticModulus, oneL,
                                       contact(one), 1);
            oneSweeps.emplace_back(oneL.m, oneL.x, oneL.y);
        }
        ASSERT_FALSE(one.notices.console.empty()); // contacts are told

        SeamFixture two(c.nx, c.ny);
        tavisk::sor::LawTable twoTable;
        prepare(two, twoTable);
        const int edges[4] = {two.m.m_bcNorth, two.m.m_bcEast, two.m.m_bcSouth, two.m.m_bcWest};
        tavisk::sor::SweepPipeline pipeline(c.nx);
        tavisk::sor::Largest twoL;
        Sweeps twoSweeps;
        auto decide = [&] {
            twoSweeps.emplace_back(twoL.m, twoL.x, twoL.y);
            const bool end = static_cast<int>(twoSweeps.size()) == c.last;
            if (end && c.raise) throw std::runtime_error("stopped");
            return !end;
        };
        bool more = true;
        std::vector<int> westColumns;
        try {
            while (more) {
                westColumns.push_back(pipeline.WestColumns());
                const tavisk::sor::SweepPipeline::Decided done = pipeline.Run(
                    two.disp, {two.stress, two.overburden, two.mirror, two.interseam}, c.ny, k, nullptr, edges,
                    twoTable, two.thickness, two.m.m_elasticModulus, twoL, contact(two), decide, c.inARow);
                EXPECT_LE(done.sweeps, c.inARow);
                more = done.more;
            }
            EXPECT_FALSE(c.raise);
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(c.raise);
        }
        EXPECT_EQ(twoSweeps, oneSweeps);
        EXPECT_TRUE(SameBits(one.disp, two.disp, 0, c.nx + 1, 0, c.ny + 1));
        // As the solver does when the sweeps end: the stresses from the final
        // convergences (a mined-out element's from its last stress too).
        for (SeamFixture* f : {&one, &two})
            ElementStress(f->m, f->m, f->m, f->m, f->notices, f->disp, f->stress, f->codes, f->thickness);
        EXPECT_TRUE(SameBits(one.stress, two.stress, 1, c.nx, 1, c.ny));
        EXPECT_EQ(two.notices.console, one.notices.console);
        for (int w : westColumns) {
            EXPECT_GE(w, 1);
            EXPECT_LT(w, c.nx);
        }
    }
}

// Rebalancing gives a band rows in proportion to its speed, in steps, on
// edges of eight rows, and never fewer than eight rows to a band.
TEST(BandSplit, RowsFollowTheBandsSpeed)
{
    struct SpeedCase {
        const char* name;
        double cost0, cost1; // seconds per row of each band
        int first1;          // first row of band 1 once settled
    };
    const SpeedCase cases[] = {
        {"equal speed", 1.0, 1.0, 33},
        {"band 1 three times slower", 1.0, 3.0, 49},
        {"band 0 three times slower", 3.0, 1.0, 17},
        {"band 1 stalls", 1.0, 1e6, 57},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        tavisk::sor::BandSplit split;
        split.Prepare(2, 64);
        ASSERT_EQ(split.First(1), 33);
        for (int n = 0; n < 40; ++n) {
            split.Worked(0, c.cost0 * (split.Last(0) - split.First(0) + 1));
            split.Worked(1, c.cost1 * (split.Last(1) - split.First(1) + 1));
            split.Rebalance();
            EXPECT_EQ((split.First(1) - 1) % 8, 0);
        }
        EXPECT_EQ(split.First(1), c.first1);
        EXPECT_EQ(split.Last(1), 64);
        split.Prepare(2, 64); // the same sweep shape keeps the split
        EXPECT_EQ(split.First(1), c.first1);
    }
}

// One sweep from rest with isolated unit loads: a loaded element changes by
// exactly C when no load comes before it in both column and row (its change
// would spread there through the new west and south neighbours), so the loads
// tie for the largest change and the first in sweep order (column, then row)
// must win whichever band holds it.  A fault along rows 8-9 stops the spread
// to the rows above it, for a tie within one column.  Without any change x and
// y keep their values.
TEST_F(ForcedThreads, FirstElementInSweepOrderWinsATie)
{
    struct TieCase {
        const char* name;
        std::vector<std::pair<int, int>> loads;
        int x, y;
        bool cut = false;
    };
    const TieCase cases[] = {
        {"same column, top and bottom band", {{6, 14}, {6, 2}}, 6, 2, true},
        {"earlier column in a later band", {{9, 3}, {4, 15}}, 4, 15},
        {"first column of a block", {{5, 9}, {8, 1}}, 5, 9},
        {"no load: location kept", {}, 77, 88},
    };
    const int nx = 12, ny = 16;
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int threads : {1, 2, 3, 4, 7, 16}) {
            SCOPED_TRACE(threads);
            SeamFixture f(nx, ny);
            f.overburden.Fill(0.0);
            for (auto [i, j] : c.loads) f.overburden[i][j] = 1.0;
            const tavisk::sor::Constants k = tavisk::sor::MakeConstants(1.5, 3.0, 2e10, 5.0);
            tavisk::sor::Largest L;
            L.x = 77;
            L.y = 88;
            tavisk::sor::FaultCut rows;
            rows.parallelY = false;
            rows.xFirst = 1, rows.xLast = nx, rows.yFirst = 8, rows.yLast = 9;
            tavisk::sor::SweepTwoPass(f.disp, {f.stress, f.overburden, f.mirror, f.interseam}, nx, ny, k,
                                      c.cut ? &rows : nullptr, L, threads);
            EXPECT_EQ(L.x, c.x);
            EXPECT_EQ(L.y, c.y);
            EXPECT_EQ(L.m, c.loads.empty() ? 0.0 : k.C);
        }
    }
}

} // namespace

namespace {

// The planner threads while it probes, then keeps whichever of the threaded
// and the one-thread sweeps was faster until the next probe.
TEST(SweepPlanner, KeepsTheFasterOfThreadedAndOneThreadSweeps)
{
    unsetenv("TAVISK_FORCE_THREADS");
    for (bool threadedFaster : {true, false}) {
        SCOPED_TRACE(threadedFaster ? "threaded faster" : "one thread faster");
        tavisk::sor::SweepPlanner p(2, 400, 400);
        std::vector<int> chosen;
        for (int n = 0; n < 220; ++n) {
            const int t = p.Next();
            chosen.push_back(t);
            p.Done(t == 1 ? (threadedFaster ? 2.0 : 1.0) : (threadedFaster ? 1.0 : 3.0));
        }
        for (int n = 0; n < 100; ++n) EXPECT_EQ(chosen[n], 2) << n; // no probe before the first hundred
        for (int n = 100; n < 104; ++n) EXPECT_EQ(chosen[n], 2);
        for (int n = 104; n < 108; ++n) EXPECT_EQ(chosen[n], 1);
        for (int n = 108; n < 200; ++n) EXPECT_EQ(chosen[n], threadedFaster ? 2 : 1) << n;
        EXPECT_EQ(chosen[200], 2); // the next probe
        EXPECT_EQ(chosen[204], 1);
    }
    // A solve that runs sweeps together (the two-thread pipeline) is told
    // how many may go at once: the first hundred, then the probe's threaded
    // and one-thread sweeps, then the rest of the hundred; the times are
    // shared out among them.
    {
        tavisk::sor::SweepPlanner p(2, 400, 400);
        std::vector<std::pair<int, int>> runs;
        for (int n = 0; n < 204;) {
            const int t = p.Next(), row = p.InARow();
            runs.emplace_back(t, row);
            p.Done(row * (t == 1 ? 0.5 : 1.0), row);
            n += row;
        }
        const std::vector<std::pair<int, int>> expected = {{2, 100}, {2, 4}, {1, 4}, {1, 92}, {2, 4}};
        EXPECT_EQ(runs, expected);
    }
    // One thread asked for, or a grid too small to split: never threads.
    for (auto [threads, n] : {std::pair{1, 400}, std::pair{2, 20}}) {
        tavisk::sor::SweepPlanner p(threads, n, n);
        for (int k = 0; k < 10; ++k, p.Done(1.0)) EXPECT_EQ(p.Next(), 1);
    }
}

} // namespace

namespace {

// A seam solved beside others borrows a lent thread while its lent runs are
// faster than its own sweeps; after a slower one it sweeps alone for a
// hundred sweeps and then borrows again.
TEST(LentRuns, ASlowLentRunStopsTheBorrowingForAHundredSweeps)
{
    tavisk::threads::Lenders lenders;
    std::thread lender([&] { lenders.LendUntilClosed(); });
    auto lending = [&] {
        while (!lenders.Free()) std::this_thread::yield();
    };
    auto borrowAndRun = [&](tavisk::sor::LentRuns& runs) {
        lending();
        if (!runs.Borrow()) return false;
        lenders.RunPair([](int) {}); // the borrowed thread must get its job
        return true;
    };

    tavisk::sor::LentRuns runs(&lenders, true);
    EXPECT_TRUE(borrowAndRun(runs)); // nothing measured yet
    runs.Alone(1.0, 1);
    runs.Lent(50.0, 100); // half a second a sweep: faster
    EXPECT_TRUE(borrowAndRun(runs));
    runs.Lent(200.0, 100); // two seconds a sweep: slower
    EXPECT_FALSE(borrowAndRun(runs));
    runs.Alone(99.0, 99);
    EXPECT_FALSE(borrowAndRun(runs));
    runs.Alone(1.0, 1);
    EXPECT_TRUE(borrowAndRun(runs));

    // A seam that does not suit two threads, or a solve with no lenders.
    tavisk::sor::LentRuns unsuited(&lenders, false), alone(nullptr, true);
    EXPECT_FALSE(borrowAndRun(unsuited));
    EXPECT_FALSE(borrowAndRun(alone));
    lenders.Close();
    lender.join();
}

} // namespace

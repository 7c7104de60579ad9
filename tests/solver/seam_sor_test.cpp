// The seam SOR: fixed point, symmetry edges, the fault cut, the iteration
// count and its report lines, the iteration limit, the largest-change rule,
// divergence, agreement with the literal two-pass solve, and the long-panel
// solution of the continuous plate equation.
#include "seam_fixture.h"
#include "solver/sor_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double MaxAbs(const DMatrix& g, int nx, int ny)
{
    double m = 0;
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) m = std::max(m, std::fabs(g[i][j]));
    return m;
}

TEST(SeamSOR, UniformSeamConvergesToOverburdenOverStiffness)
{
    SeamFixture f(12, 10);
    const int n = f.Solve();
    EXPECT_GT(n, 1);
    const double w = 1e7 * f.thickness / 2e9;
    for (int i = 1; i <= 12; ++i) {
        for (int j = 1; j <= 10; ++j) {
            EXPECT_NEAR(f.disp[i][j], w, 1e-9 * w);
            EXPECT_NEAR(f.stress[i][j], 1e7, 1e-6 * 1e7);
        }
    }
    EXPECT_LE(std::fabs(f.m.m_sorMaxChange[1][1]), f.m.m_convergence);
}

// A 40 x 20 seam with a 10 x 10 opening in its middle, unmined ground (zero
// convergence) all round, against its east half with a symmetric west edge.
TEST(SeamSOR, SymmetricEdgeMatchesTheMirroredFullGrid)
{
    auto open = [](SeamFixture& f, int i0) {
        for (int i = 1; i <= f.m.m_numX; ++i)
            for (int j = 6; j <= 15; ++j)
                if (i + i0 >= 16 && i + i0 <= 25) f.codes[i][j] = '1';
    };
    SeamFixture full(40, 20);
    full.m.m_bcNorth = full.m.m_bcEast = full.m.m_bcSouth = full.m.m_bcWest = 0;
    open(full, 0);
    full.Solve();

    SeamFixture half(20, 20);
    half.m.m_bcNorth = half.m.m_bcEast = half.m.m_bcSouth = 0;
    half.m.m_bcWest = 1;
    open(half, 20);
    half.Solve();

    const double scale = MaxAbs(full.disp, 40, 20);
    for (int i = 1; i <= 20; ++i) {
        for (int j = 1; j <= 20; ++j) {
            EXPECT_NEAR(half.disp[i][j], full.disp[20 + i][j], 1e-8 * scale) << i << "," << j;
            EXPECT_NEAR(full.disp[21 - i][j], full.disp[20 + i][j], 1e-8 * scale);
        }
    }

    // Without the symmetric edge the opening's west edge is held towards zero.
    SeamFixture held(20, 20);
    held.m.m_bcNorth = held.m.m_bcEast = held.m.m_bcSouth = held.m.m_bcWest = 0;
    open(held, 20);
    held.Solve();
    EXPECT_LT(held.disp[1][10], 0.5 * half.disp[1][10]);
}

struct FaultCase {
    bool parallelY;
};

// Fault between grid lines 20 and 21 across the whole seam, an opening on the
// low side: the high side sees nothing of it and stays at the uniform
// solution, which it does not without the fault.
TEST(SeamSOR, FaultCutsTheCouplingAcrossIt)
{
    for (bool parallelY : {true, false}) {
        SCOPED_TRACE(parallelY ? "fault parallel to Y" : "fault parallel to X");
        const int along = 40, across = 10;
        auto make = [&](SeamFixture& f) {
            f.m.m_faultParallelY = parallelY ? 1 : 0;
            if (parallelY) {
                f.m.m_faultXFirst = 20, f.m.m_faultXLast = 21, f.m.m_faultYFirst = 1, f.m.m_faultYLast = across;
            } else {
                f.m.m_faultYFirst = 20, f.m.m_faultYLast = 21, f.m.m_faultXFirst = 1, f.m.m_faultXLast = across;
            }
            for (int a = 5; a <= 15; ++a)
                for (int b = 1; b <= across; ++b) (parallelY ? f.codes[a][b] : f.codes[b][a]) = '1';
        };
        const int nx = parallelY ? along : across, ny = parallelY ? across : along;
        SeamFixture cut(nx, ny), joined(nx, ny);
        make(cut);
        make(joined);
        cut.Solve(true);
        joined.Solve(false);
        const double w = 1e7 * cut.thickness / 2e9;
        double joinedSpread = 0;
        for (int a = 21; a <= along; ++a) {
            for (int b = 1; b <= across; ++b) {
                const double c = parallelY ? cut.disp[a][b] : cut.disp[b][a];
                const double j = parallelY ? joined.disp[a][b] : joined.disp[b][a];
                EXPECT_NEAR(c, w, 1e-8 * w) << a << "," << b;
                joinedSpread = std::max(joinedSpread, std::fabs(j - w));
            }
        }
        EXPECT_GT(joinedSpread, 1e-3 * w);
        // The low side still carries the opening.
        EXPECT_GT(parallelY ? cut.disp[10][5] : cut.disp[5][10], 2 * w);
    }
}

TEST(SeamSOR, IterationCountDisplayAndReportLines)
{
    SeamFixture f(30, 30);
    for (int i = 10; i <= 20; ++i)
        for (int j = 10; j <= 20; ++j) f.codes[i][j] = '1';
    f.m.m_relaxFactor = 1.0;
    const int k = f.Solve();
    ASSERT_GT(k, 200);
    ASSERT_LT(k, f.m.m_maxIterations);

    // The report is nothing but pairs of lines "iteration number = n, maximum
    // displacement = m" (m at least 13 wide) and "X grid location = x, Y grid
    // location = y", each pair followed by an empty line.
    const std::string report = f.Report();
    int pairs = 0;
    std::size_t at = 0;
    while (at < report.size()) {
        int n = 0, x = 0, y = 0, used = 0;
        char field[64] = {};
        ASSERT_EQ(std::sscanf(report.c_str() + at, "iteration number = %d, maximum displacement = %63[^\n]\n%n", &n,
                              field, &used),
                  2)
            << report.substr(at, 80);
        ++pairs;
        EXPECT_EQ(n, 100 * pairs);
        EXPECT_GE(std::strlen(field), 13u);
        EXPECT_LT(std::fabs(std::atof(field)), 1.0);
        at += static_cast<std::size_t>(used);
        ASSERT_EQ(report.compare(at, 18, "X grid location = "), 0);
        ASSERT_EQ(std::sscanf(report.c_str() + at, "X grid location = %d, Y grid location = %d%n", &x, &y, &used), 2);
        at += static_cast<std::size_t>(used);
        ASSERT_EQ(report.compare(at, 2, "\n\n"), 0);
        at += 2;
        EXPECT_TRUE(x >= 1 && x <= 30 && y >= 1 && y <= 30);
    }
    EXPECT_EQ(pairs, k / 100);

    // Display: begin, a (SetIteration, SetElapsedTime) pair every 100 sweeps,
    // the final count, end.
    const auto& calls = f.dlg.calls;
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(2 * (k / 100) + 3));
    EXPECT_EQ(calls.front(), "BeginSORDisplay()");
    for (int p = 1; p <= k / 100; ++p) {
        EXPECT_EQ(calls[2 * p - 1].rfind("SetIteration(" + std::to_string(100 * p) + ",", 0), 0u);
        EXPECT_EQ(calls[2 * p].rfind("SetElapsedTime(", 0), 0u);
    }
    EXPECT_EQ(calls[calls.size() - 2].rfind("SetIteration(" + std::to_string(k) + ",", 0), 0u);
    EXPECT_EQ(calls.back(), "EndSORDisplay()");
}

TEST(SeamSOR, NoSweepWhenTheLimitIsZero)
{
    SeamFixture f(5, 5);
    f.m.m_maxIterations = 0;
    f.m.m_sorMaxChange[1][1] = 0.25;
    f.disp.Fill(0.004);
    EXPECT_EQ(f.Solve(), 0);
    EXPECT_EQ(f.m.m_sorMaxChange[1][0], 0.25);
    EXPECT_EQ(f.m.m_sorMaxChange[1][1], f.m.m_convergence + 1);
    EXPECT_EQ(f.disp[3][3], 0.004);
    EXPECT_EQ(f.stress[3][3], 2e9 * (0.004 / f.thickness)); // the final element stresses still run
    EXPECT_EQ(f.dlg.calls, (std::vector<std::string>{"BeginSORDisplay()", "SetIteration(0,1)", "EndSORDisplay()"}));
}

TEST(SeamSOR, IterationLimitStopsAfterTheLastPermittedSweep)
{
    struct Case {
        int limit;
        double tol;
        int pairs;
    };
    // A limit of 1 stops even when that sweep met the criterion.
    for (const Case c : {Case{1, 1e9, 0}, Case{250, 1e-14, 2}}) {
        SeamFixture f(30, 30);
        f.m.m_relaxFactor = 1.0;
        for (int i = 10; i <= 20; ++i)
            for (int j = 10; j <= 20; ++j) f.codes[i][j] = '1';
        f.m.m_maxIterations = c.limit;
        f.m.m_convergence = c.tol;
        try {
            f.Solve();
            ADD_FAILURE() << "no SOR1";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.Status(), 1);
            EXPECT_EQ(e.Message(), "Maximum Number of Iterations Reached - SOR1");
            // The line that follows it: the change reached, the tolerance, the limit.
            EXPECT_NE(e.Detail().find("against a tolerance of " + std::string(c.tol == 1e9 ? "1e+09" : "1e-14") +
                                      ", at the limit of " + std::to_string(c.limit) + " iterations"),
                      std::string::npos)
                << e.Detail();
        }
        EXPECT_NE(f.disp[5][5], 0.0);
        EXPECT_EQ(f.dlg.Count("SetIteration("), c.pairs);
        const std::string report = f.Report();
        int lines = 0;
        for (std::size_t at = report.find("iteration number = "); at != std::string::npos;
             at = report.find("iteration number = ", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.pairs);
    }
}

// The sweep's largest change: signed, strictly larger magnitude, first in
// sweep order on a tie, location kept when a sweep changes nothing.  In a
// first sweep from zero a load at (i, j) changes that element by exactly
// C x load, and loads at (3, 3) and (8, 1), or (1, 5) and (3, 1), do not
// reach each other within one sweep (nothing reaches a lower row of a later
// column).  The second pair lies in one block of columns that the sweep
// updates together, the later column's element first in time.
TEST(SorKernel, LargestChangeRule)
{
    struct Case {
        int i1, j1;
        double load1;
        int i2, j2;
        double load2;
        double m; // in units of C
        int x, y;
    };
    SeamFixture f(10, 5);
    const tavisk::sor::Constants k = tavisk::sor::MakeConstants(1.5, 3.0, 2e10, 5.0);
    for (const Case c : {Case{3, 3, 1e6, 8, 1, 1e6, 1e6, 3, 3}, Case{3, 3, 1e6, 8, 1, -1e6, 1e6, 3, 3},
                         Case{3, 3, -1e6, 8, 1, 1e6, -1e6, 3, 3}, Case{3, 3, 1e6, 8, 1, -2e6, -2e6, 8, 1},
                         Case{1, 5, 1e6, 3, 1, 1e6, 1e6, 1, 5}, Case{1, 5, 1e6, 3, 1, -1e6, 1e6, 1, 5},
                         Case{1, 5, 1e6, 3, 1, 3e6, 3e6, 3, 1}, Case{3, 3, 0, 8, 1, 0, 0, 7, 7}}) {
        f.disp.Fill(0.0);
        f.overburden.Fill(0.0);
        f.overburden[c.i1][c.j1] = c.load1;
        f.overburden[c.i2][c.j2] = c.load2;
        tavisk::sor::Largest L;
        L.x = 7, L.y = 7;
        tavisk::sor::SweepTwoPass(f.disp, {f.stress, f.overburden, f.mirror, f.interseam}, 10, 5, k, nullptr, L);
        EXPECT_EQ(L.m, k.C * c.m);
        EXPECT_EQ(L.x, c.x);
        EXPECT_EQ(L.y, c.y);
        EXPECT_TRUE(std::isfinite(L.check));
    }
}

TEST(SeamSOR, DivergenceStopsWithTheStepSeamLevelAndFactor)
{
    // Elements 50 wide against a characteristic length of about 5.5: stable
    // only below a factor of about 0.1.
    SeamFixture f(20, 20);
    f.width = 50.0;
    f.m.m_relaxFactor = 1.5;
    f.m.m_currentStep = 3;
    f.m.m_currentLevel = 1;
    f.m.m_maxIterations = 1000000;
    try {
        f.Solve();
        ADD_FAILURE() << "the solve reported success";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Status(), 1);
        const std::string& t = e.Message();
        for (const char* part : {"step 3", "seam 1", "level 1", "factor 1.5", "smaller factor"})
            EXPECT_NE(t.find(part), std::string::npos) << part << " missing from: " << t;
    }
}

// Mixed materials, external stresses on every grid, with and without a fault:
// the production solve and the literal two-pass solve take the same sweeps to
// the same numbers and say the same things.  Both seams close in their
// opening (roof-floor contact); the thin one is stopped by the iteration limit.
TEST(SeamSOR, AgreesWithTheLiteralTwoPassSolve)
{
    auto make = [](SeamFixture& f, double thickness, int limit) {
        f.thickness = thickness;
        f.width = 1.0;
        f.m.m_elasticModulus = 2e9;
        f.m.m_relaxFactor = 1.4;
        f.m.m_convergence = 1e-13;
        f.m.m_maxIterations = limit;
        f.SetMaterial('A', 1, 2e7);
        f.SetMaterial('B', 2, 5e6, 0.2, 2e6, 0.6, 0.25);
        f.SetMaterial('C', 3, 4e6, 0.15, 2e6);
        f.SetMaterial('D', 4, 1e5, 0.05, 4e7, 1.5, 0.25);
        f.SetMaterial('E', 5, 1e6, 1e8, 2e7, 1.2, 0.25);
        f.SetMaterial('F', 6, 2e7, 0, 1.1);
        f.m.m_faultParallelY = 1;
        f.m.m_faultXFirst = 22, f.m.m_faultXLast = 23, f.m.m_faultYFirst = 3, f.m.m_faultYLast = 12;
        const char ring[] = "ABCDEF";
        for (int i = 1; i <= 30; ++i) {
            for (int j = 1; j <= 20; ++j) {
                f.codes[i][j] = ring[(i / 3 + j / 4) % 6];
                if (i >= 8 && i <= 18 && j >= 5 && j <= 14) f.codes[i][j] = '1';
                f.mirror[i][j] = -2e5 * std::sin(0.3 * i);
                f.interseam[i][j] = 3e5 * std::cos(0.2 * j + 0.1 * i);
            }
        }
        f.m.m_bcEast = 0;
    };
    // The sweep count, or minus the status of the error that stopped the solve.
    auto run = [](SeamFixture& f, bool fault, bool literal) {
        try {
            return literal ? f.SolveReference(fault) : f.Solve(fault);
        } catch (const FatalError& e) {
            return -e.Status();
        }
    };
    struct Case {
        double thickness;
        int limit;
        bool stops;
    };
    for (const Case c : {Case{0.5, 100000, false}, Case{0.05, 700, true}}) {
        for (bool fault : {false, true}) {
            SCOPED_TRACE(std::string(fault ? "with fault" : "without fault") + (c.stops ? ", stopped" : ""));
            SeamFixture fast(30, 20), slow(30, 20);
            make(fast, c.thickness, c.limit);
            make(slow, c.thickness, c.limit);
            for (int solve = 0; solve < 2; ++solve) { // a cold and a warm start
                const int nFast = run(fast, fault, false);
                const int nSlow = run(slow, fault, true);
                EXPECT_EQ(nFast, nSlow);
                if (c.stops) {
                    EXPECT_EQ(nFast, -1);
                } else {
                    EXPECT_GT(nFast, 100);
                }
                for (int i = 0; i <= 31; ++i)
                    for (int j = 0; j <= 21; ++j)
                        EXPECT_NEAR(fast.disp[i][j], slow.disp[i][j], 1e-12 * std::fabs(slow.disp[i][j]));
                for (int i = 1; i <= 30; ++i)
                    for (int j = 1; j <= 20; ++j)
                        EXPECT_NEAR(fast.stress[i][j], slow.stress[i][j], 1e-12 * std::fabs(slow.stress[i][j]));
                fast.overburden.Fill(1.3e7);
                slow.overburden.Fill(1.3e7);
            }
            EXPECT_GT(fast.m.m_es1aCount, 0);
            EXPECT_EQ(fast.m.m_es1aCount, slow.m.m_es1aCount);
            EXPECT_EQ(fast.notices.console, slow.notices.console);
            EXPECT_EQ(fast.Report(), slow.Report());
            EXPECT_EQ(CallsWithoutTimes(fast.dlg), CallsWithoutTimes(slow.dlg));
            EXPECT_EQ(fast.m.m_sorMaxChange[1][0], slow.m.m_sorMaxChange[1][0]);
            EXPECT_EQ(fast.m.m_sorMaxChange[1][1], slow.m.m_sorMaxChange[1][1]);
        }
    }
}

// A long panel of half-width a in linear elastic coal (modulus Ec, thickness
// t, k = Ec / t) under overburden s0, symmetric about its centre line x = 0
// and uniform along its length.  The continuous plate equation
//   (lambda E / 2) w'' = k w - s0 in the coal (x > a), = -s0 in the opening,
// with w and w' continuous at the rib, w'(0) = 0 and w bounded, has
//   w = s0 / k + B exp(-mu (x - a))           in the coal, mu^2 = 2k / (lambda E)
//   w = W0 - s0 x^2 / (lambda E)               in the opening,
// with B = 2 s0 a / (lambda E mu) and W0 = s0 / k + B + s0 a^2 / (lambda E).
// The discrete solution at the element centres approaches it as the element
// width shrinks.
TEST(SeamSOR, LongPanelApproachesThePlateEquation)
{
    const double E = 2e10, lambda = 3.0, Ec = 2e9, t = 2.0, s0 = 1e7, a = 10.0, length = 70.0;
    const double k = Ec / t;
    const double mu = std::sqrt(2 * k / (lambda * E));
    const double B = 2 * s0 * a / (lambda * E * mu);
    const double W0 = s0 / k + B + s0 * a * a / (lambda * E);
    auto exact = [&](double x) { return x < a ? W0 - s0 * x * x / (lambda * E) : s0 / k + B * std::exp(-mu * (x - a)); };

    std::vector<double> errors;
    for (double width : {1.0, 0.5, 0.25}) {
        const int nx = static_cast<int>(std::lround(length / width));
        const int mined = static_cast<int>(std::lround(a / width));
        SeamFixture f(nx, 2);
        f.width = width;
        f.thickness = t;
        f.m.m_elasticModulus = E;
        f.m.m_layerFactor = lambda;
        f.m.m_relaxFactor = 1.9;
        f.m.m_convergence = 1e-15;
        f.overburden.Fill(s0);
        for (int i = 1; i <= mined; ++i) f.codes[i][1] = f.codes[i][2] = '1';
        f.Solve();
        double err = 0;
        for (int i = 1; i <= nx; ++i) {
            EXPECT_NEAR(f.disp[i][1], f.disp[i][2], 1e-12);
            err = std::max(err, std::fabs(f.disp[i][1] - exact((i - 0.5) * width)));
        }
        errors.push_back(err / W0);
    }
    EXPECT_LT(errors[0], 0.05);
    EXPECT_LT(errors[1], 0.6 * errors[0]);
    EXPECT_LT(errors[2], 0.6 * errors[1]);
    RecordProperty("relative errors",
                   std::to_string(errors[0]) + " " + std::to_string(errors[1]) + " " + std::to_string(errors[2]));
}

} // namespace

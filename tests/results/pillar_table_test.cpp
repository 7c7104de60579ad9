// The pillar table on small layouts written out by hand: an isolated pillar
// (its size, load history, yielded ribs and factor, checked against the run's
// own pillar factor), a barrier between a gob and solid coal, and pillars cut
// by symmetry edges.
#include "results/pillar_table.h"

#include "evaluation/eval_model.h"
#include "evaluation/pillar.h"
#include "evaluation/safety_factors.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Materials: A strain-softening coal (peak 10 at strain 0.01, residual 4 at
// 0.03), B strain-hardening gob, C linear elastic coal.
MaterialTable Materials()
{
    MaterialTable m;
    m.m_numMaterials = 3;
    m.m_materialType[0] = 2;
    const double coal[5] = {10.0, 0.01, 4.0, 0.03, 0.0};
    const double gob[5] = {1.0, 100.0, 20.0, 1.0, 0.0};
    const double elastic[5] = {1000.0, 0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        m.m_materialProps[0][i] = coal[i];
        m.m_materialProps[1][i] = gob[i];
        m.m_materialProps[2][i] = elastic[i];
    }
    m.m_materialType[1] = 5;
    m.m_materialType[2] = 1;
    return m;
}

// Element width 10, seam height 2, origin (0, 0); the first row is y = NY.
PillarSeam Seam(const std::vector<std::string>& rows, bool symN = false, bool symE = false, bool symS = false,
                bool symW = false)
{
    PillarSeam s;
    s.nx = static_cast<int>(rows.front().size());
    s.ny = static_cast<int>(rows.size());
    s.width = 10.0;
    s.thickness = 2.0;
    s.symNorth = symN;
    s.symEast = symE;
    s.symSouth = symS;
    s.symWest = symW;
    s.materials = Materials();
    return s;
}

// A step of the layout with strain and stress given per element.
PillarStepData Step(int step, const PillarSeam& s, const std::vector<std::string>& rows,
                    const std::function<double(int, int)>& strain, const std::function<double(int, int)>& stress)
{
    PillarStepData d;
    d.step = step;
    const auto n = static_cast<std::size_t>(s.nx * s.ny);
    d.codes.resize(n);
    d.convergence.resize(n);
    d.stress.resize(n);
    for (int y = 1; y <= s.ny; ++y)
        for (int x = 1; x <= s.nx; ++x) {
            const auto i = static_cast<std::size_t>((y - 1) * s.nx + (x - 1));
            d.codes[i] = rows[static_cast<std::size_t>(s.ny - y)][static_cast<std::size_t>(x - 1)];
            d.convergence[i] = strain(x, y) * s.thickness;
            d.stress[i] = stress(x, y);
        }
    return d;
}

// The region whose bounding box holds element (x, y); of nested boxes (a
// pillar inside the ring of the abutment) the smallest.
const PillarRecord* At(const std::vector<PillarRecord>& rows, int x, int y)
{
    const PillarRecord* best = nullptr;
    for (const PillarRecord& r : rows)
        if (x >= r.xFirst && x <= r.xLast && y >= r.yFirst && y <= r.yLast &&
            (best == nullptr || (r.xLast - r.xFirst) * (r.yLast - r.yFirst) < (best->xLast - best->xFirst) * (best->yLast - best->yFirst)))
            best = &r;
    return best;
}

int CountPillars(const std::vector<PillarRecord>& rows)
{
    int n = 0;
    for (const PillarRecord& r : rows) n += r.abutment ? 0 : 1;
    return n;
}

// The run's own pillar factors of the same step: FindPillars (gob unmined)
// and PillarSafetyFactors on a model holding the same codes, strains and stresses.
struct RunFactors {
    EvalModel e;
    RunFactors(const PillarSeam& s, const PillarStepData& d)
    {
        e.m.m_calcSafetyFactors = 1;
        e.m.m_elementWidth = s.width;
        e.m.m_seamThickness[1] = s.thickness;
        e.Init(s.nx, s.ny);
        static_cast<MaterialTable&>(e.m) = s.materials;
        for (int x = 1; x <= s.nx; ++x)
            for (int y = 1; y <= s.ny; ++y) {
                const auto i = static_cast<std::size_t>((y - 1) * s.nx + (x - 1));
                e.m.m_codes[1][x][y] = d.codes[i];
                e.m.m_disp[1][x][y] = d.convergence[i];
                e.m.m_seamStress[1][x][y] = d.stress[i];
            }
        FindPillars(e.m, e.m, e.m, *e.m.m_pNotices, 1);
        PillarSafetyFactors(e.m, e.m, e.m, e.m, e.m, *e.m.m_pNotices, e.m.m_pillarStressSF, e.m.m_pillarStrainSF, 1);
        DeletePillars(e.m);
    }
    double Stress(int x, int y) { return e.m.m_pillarStressSF[1][x][y]; }
    double Strain(int x, int y) { return e.m.m_pillarStrainSF[1][x][y]; }
};

TEST(PillarTable, IsolatedPillarSizeHistoryYieldAndTheRunsFactor)
{
    const std::vector<std::string> rows = {"AAAAAAA", "A11111A", "A1AAA1A", "A1AAA1A",
                                           "A1AAA1A", "A11111A", "AAAAAAA"};
    const PillarSeam s = Seam(rows);
    PillarHistory history(s);
    const auto ring = [](int x, int y) { return x == 3 || x == 5 || y == 3 || y == 5; };

    // Step 1: the pillar is elastic everywhere (strain 0.005, stress 6).
    const PillarStepData d1 = Step(1, s, rows, [](int, int) { return 0.005; }, [](int, int) { return 6.0; });
    const std::vector<PillarRecord> step1 = history.AddStep(d1);
    ASSERT_EQ(step1.size(), 2u);
    const PillarRecord& outer = *At(step1, 1, 1);
    EXPECT_TRUE(outer.abutment);
    EXPECT_FALSE(outer.hasFactor);
    const PillarRecord p1 = *At(step1, 4, 4);
    EXPECT_FALSE(p1.abutment);
    EXPECT_EQ(p1.elements, 9);
    EXPECT_DOUBLE_EQ(p1.width, 30.0);
    EXPECT_DOUBLE_EQ(p1.length, 30.0);
    EXPECT_DOUBLE_EQ(p1.area, 900.0);
    EXPECT_DOUBLE_EQ(p1.trueArea, 900.0);
    EXPECT_DOUBLE_EQ(p1.centroidX, 35.0);
    EXPECT_DOUBLE_EQ(p1.minX, 20.0);
    EXPECT_DOUBLE_EQ(p1.maxY, 50.0);
    EXPECT_DOUBLE_EQ(p1.load, 9 * 6.0 * 100.0);
    EXPECT_EQ(p1.formedStep, 1);
    // One strain-softening coal: the strength is its peak (10 at 0.01);
    // strain factor 0.01 / 0.005, stress factor 10 / 6.
    ASSERT_TRUE(p1.hasFactor);
    EXPECT_DOUBLE_EQ(p1.strength, 10.0);
    EXPECT_DOUBLE_EQ(p1.strainFactor, 2.0);
    EXPECT_DOUBLE_EQ(p1.stressFactor, 10.0 / 6.0);
    EXPECT_DOUBLE_EQ(p1.yieldedFraction, 0.0);
    EXPECT_DOUBLE_EQ(p1.coreWidth, 30.0);

    // Step 2: the ribs yield (strain 0.02, stress 5), the core takes 9.
    const PillarStepData d2 = Step(
        2, s, rows, [&](int x, int y) { return ring(x, y) ? 0.02 : 0.005; },
        [&](int x, int y) { return ring(x, y) ? 5.0 : 9.0; });
    const std::vector<PillarRecord> step2 = history.AddStep(d2);
    const PillarRecord p2 = *At(step2, 4, 4);
    EXPECT_EQ(p2.id, p1.id);
    EXPECT_EQ(p2.formedStep, 1);
    EXPECT_DOUBLE_EQ(p2.formedLoad, p1.load);
    EXPECT_DOUBLE_EQ(p2.load, (8 * 5.0 + 9.0) * 100.0);
    EXPECT_DOUBLE_EQ(p2.peakStress, 9.0);
    EXPECT_DOUBLE_EQ(p2.yieldedFraction, 8.0 / 9.0);
    for (double w : p2.ribYield) EXPECT_DOUBLE_EQ(w, 10.0);
    EXPECT_DOUBLE_EQ(p2.coreWidth, 10.0);
    // Past its peak: both factors are the strain factor.
    EXPECT_DOUBLE_EQ(p2.strainFactor, 0.01 / ((8 * 0.02 + 0.005) / 9));
    EXPECT_DOUBLE_EQ(p2.stressFactor, p2.strainFactor);
    EXPECT_NE(p2.Flags().find("past-peak"), std::string::npos);

    // Where the run's pillar is the same element set, its factors are the table's.
    for (const auto& [d, p] : {std::pair{&d1, &p1}, std::pair{&d2, &p2}}) {
        RunFactors run(s, *d);
        EXPECT_EQ(run.Stress(4, 4), p->stressFactor);
        EXPECT_EQ(run.Strain(3, 5), p->strainFactor);
    }
}

TEST(PillarTable, BarrierBetweenGobAndSolidCoal)
{
    // Gob (B) at x = 1..3, the barrier at x = 4..5, then x = 6 either an
    // entry or coal, solid coal at x = 7..10 reaching the east edge.
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int pillars;
    };
    const Case cases[] = {
        {"entry between barrier and solid coal",
         {"111111AAAA", "BBBAA1AAAA", "BBBAA1AAAA", "BBBAA1AAAA", "111111AAAA"}, 1},
        {"barrier joined to solid coal",
         {"111111AAAA", "BBBAAAAAAA", "BBBAAAAAAA", "BBBAAAAAAA", "111111AAAA"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PillarSeam s = Seam(c.rows);
        PillarHistory history(s);
        const PillarStepData d = Step(1, s, c.rows, [](int, int) { return 0.004; }, [](int, int) { return 5.0; });
        const std::vector<PillarRecord> rows = history.AddStep(d);
        EXPECT_EQ(CountPillars(rows), c.pillars);
        EXPECT_EQ(At(rows, 2, 3), nullptr) << "gob is excavation";
        const PillarRecord& barrier = *At(rows, 4, 3);
        const PillarRecord& solid = *At(rows, 9, 3);
        EXPECT_TRUE(solid.abutment);
        EXPECT_FALSE(solid.hasFactor);
        if (c.pillars == 0) {
            EXPECT_EQ(&barrier, &solid);
            continue;
        }
        EXPECT_FALSE(barrier.abutment);
        EXPECT_EQ(barrier.elements, 6);
        EXPECT_DOUBLE_EQ(barrier.width, 20.0);
        EXPECT_DOUBLE_EQ(barrier.length, 30.0);
        ASSERT_TRUE(barrier.hasFactor);
        EXPECT_DOUBLE_EQ(barrier.stressFactor, 10.0 / 5.0);
        // The run joins the barrier to the gob and gives it no factor.
        RunFactors run(s, d);
        EXPECT_EQ(run.Stress(4, 3), 0.0);
    }
}

TEST(PillarTable, PillarsCutBySymmetryEdgesAreMirrored)
{
    // South and west are symmetry edges; rooms at x = 3 and y = 3, and the
    // outer row and column mined so that no pillar reaches the other edges.
    const std::vector<std::string> rows = {"111111", "AA1AA1", "AA1AA1", "111111", "AA1AA1", "AA1AA1"};
    const PillarSeam s = Seam(rows, false, false, true, true);
    PillarHistory history(s);
    const std::vector<PillarRecord> out =
        history.AddStep(Step(1, s, rows, [](int, int) { return 0.004; }, [](int, int) { return 5.0; }));
    ASSERT_EQ(out.size(), 4u);

    struct Case {
        int x, y;
        double width, length, trueArea;
        const char* flag;
        bool ribWest, ribSouth;
    };
    const Case cases[] = {
        {1, 1, 40, 40, 1600, "quarter", false, false},
        {1, 5, 20, 40, 800, "half", false, true},
        {5, 1, 20, 40, 800, "half", true, false},
        {5, 5, 20, 20, 400, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const PillarRecord& r = *At(out, c.x, c.y);
        EXPECT_FALSE(r.abutment);
        EXPECT_DOUBLE_EQ(r.area, 400.0);
        EXPECT_DOUBLE_EQ(r.width, c.width);
        EXPECT_DOUBLE_EQ(r.length, c.length);
        EXPECT_DOUBLE_EQ(r.trueArea, c.trueArea);
        EXPECT_EQ(r.Flags(), c.flag);
        // No rib (and no yielded width) where the symmetry edge is.
        EXPECT_EQ(std::isnan(r.ribYield[kWest]), !c.ribWest);
        EXPECT_EQ(std::isnan(r.ribYield[kSouth]), !c.ribSouth);
        EXPECT_FALSE(std::isnan(r.ribYield[kNorth]));
        // The mirrored half has the averages of the whole pillar.
        EXPECT_DOUBLE_EQ(r.stressFactor, 2.0);
    }

    // A strip reaching both symmetry edges along x runs on without end.
    const std::vector<std::string> strip = {"1111", "AAAA", "1111"};
    const PillarSeam ss = Seam(strip, false, true, false, true);
    PillarHistory h2(ss);
    const auto rib = h2.AddStep(Step(1, ss, strip, [](int, int) { return 0.004; }, [](int, int) { return 5.0; }));
    ASSERT_EQ(rib.size(), 1u);
    EXPECT_FALSE(rib[0].abutment);
    EXPECT_EQ(rib[0].Flags(), "continuous");
    EXPECT_DOUBLE_EQ(rib[0].width, 10.0);
    EXPECT_DOUBLE_EQ(rib[0].trueArea, 0.0);
}

TEST(PillarTable, LinearElasticCoalHasNoPeakAndYieldTagsMarkYieldPillars)
{
    const std::vector<std::string> rows = {"11111", "1AC11", "11111", "1AA11", "11111"};
    PillarSeam s = Seam(rows);
    s.yieldTags.push_back({1, 2, 2, 3, 2});
    PillarHistory history(s);
    const auto out = history.AddStep(Step(1, s, rows, [](int, int) { return 0.004; }, [](int, int) { return 5.0; }));
    const PillarRecord& elastic = *At(out, 2, 4);
    EXPECT_FALSE(elastic.hasFactor);
    EXPECT_NE(elastic.Flags().find("elastic-coal-no-peak"), std::string::npos);
    const PillarRecord& tagged = *At(out, 2, 2);
    EXPECT_TRUE(tagged.yieldPillar);
    EXPECT_TRUE(tagged.hasFactor);
    EXPECT_FALSE(elastic.yieldPillar);
}

TEST(PillarTable, YieldPillarTagFile)
{
    TempDir dir;
    const std::string good = dir.Write("good.txt", "# seam, x1, y1, x2, y2\n\n1, 2, 3, 4, 5\n2 1 1 1 1\n");
    const std::vector<YieldPillarTag> tags = ReadYieldPillarTags(good, 2, 10, 10);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_TRUE(tags[0].Contains(1, 4, 5));
    EXPECT_FALSE(tags[0].Contains(2, 4, 5));
    EXPECT_TRUE(ReadYieldPillarTags(dir.File("absent.txt"), 2, 10, 10).empty());
    for (const char* line : {"1, 2, 3, 4\n", "3, 1, 1, 1, 1\n", "1, 5, 1, 4, 1\n", "1, 1, 1, 11, 1\n", "1, a, 1, 1, 1\n"}) {
        const std::string bad = dir.Write("bad.txt", std::string("# tags\n") + line);
        try {
            ReadYieldPillarTags(bad, 2, 10, 10);
            ADD_FAILURE() << "accepted: " << line;
        } catch (const FatalError& e) {
            EXPECT_EQ(e.Status(), 1);
            EXPECT_NE(e.Message().find("bad.txt line 2"), std::string::npos) << e.Message();
        }
    }
}

} // namespace

namespace {

// Pillars of field-data coal (material A, S1 = 6, graded for h = 2) get the
// Mark-Bieniawski strength of their true size: a 20 x 30 rectangle, an
// L of three elements (irregular: w = 4 A / P = 4 * 300 / 80 = 15, l = 20);
// a pillar of other coal gets none.  The sidecar file is read with its
// comments, and a line that is not "material, S1, height" fails naming it.
TEST(PillarTable, FieldCoalPillarsGetTheEmpiricalStrength)
{
    const std::vector<std::string> rows = {"1111111", "1AA1AA1", "1AA1A11", "1AA11C1", "1111111"};
    TempDir dir;
    PillarSeam s = Seam(rows);
    ReadFieldCoals(dir.Write("m_field_coal.txt", "# material, S1, height\n1, 6, 2\n"), 3, s);
    PillarHistory history(s);
    const auto out = history.AddStep(Step(1, s, rows, [](int, int) { return 0.004; }, [](int, int) { return 5.0; }));
    struct Case {
        int x, y;
        double strength;
    } cases[] = {{2, 2, 6 * (0.64 + 0.54 * 20 / 2 - 0.18 * 20 * 20 / (30 * 2))},
                 {5, 3, 6 * (0.64 + 0.54 * 15 / 2 - 0.18 * 15 * 15 / (20 * 2))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const PillarRecord& r = *At(out, c.x, c.y);
        EXPECT_NEAR(r.empiricalStrength, c.strength, 1e-9);
        EXPECT_DOUBLE_EQ(r.localHeight, 2.0);
    }
    EXPECT_TRUE(std::isnan(At(out, 6, 2)->empiricalStrength));

    PillarSeam none = Seam(rows);
    ReadFieldCoals(dir.File("missing.txt"), 3, none);
    EXPECT_TRUE(none.fieldStrength.empty());
    for (const char* bad : {"1, 6\n", "4, 6, 2\n", "1, -6, 2\n", "1, 6, 2, 3\n"}) {
        SCOPED_TRACE(bad);
        const std::string path = dir.Write("bad.txt", std::string("# head\n") + bad);
        try {
            ReadFieldCoals(path, 3, none);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(path + " line 2"), std::string::npos) << e.what();
        }
    }
}

} // namespace

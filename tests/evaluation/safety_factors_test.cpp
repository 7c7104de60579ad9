// Element and pillar safety factors, and their two helpers.

#include "eval_model.h"
#include "evaluation/pillar.h"
#include "evaluation/safety_factors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Materials: A strain-softening, B elastic-plastic (flat), C linear elastic
// coal, D bi-linear gob, E elastic-plastic with a rising plastic branch.
void SetMaterials(EvalModel& em)
{
    em.Material(0, 2, {1000.0, 0.01, 200.0, 0.03, 0.3});
    em.Material(1, 3, {800.0, 0.005, 0.0, 0.3});
    em.Material(2, 1, {1.0e5, 0.0});
    em.Material(3, 4, {100.0, 0.1, 2000.0, 1.0, 0.3});
    em.Material(4, 3, {800.0, 0.005, 100.0, 0.3});
}

// Strain (convergence over thickness 2) and element stress of one element.
void Set(EvalModel& em, int x, int y, double strain, double stress)
{
    em.m.m_disp[1][x][y] = strain * 2.0;
    em.m.m_seamStress[1][x][y] = stress;
}

class SafetyFactors : public ::testing::Test {
protected:
    EvalModel em;

    void SetUp() override
    {
        em.m.m_calcSafetyFactors = 1;
        SetMaterials(em);
        em.Init(13, 2);
        // x:   1..2 A | 4..5 A+A+B | 7 A under D | 9 C | 11 E | 13 A past peak
        em.Codes(1, {"AA1A11D111E1A",
                     "AA1AB1A1C1E1A"});
        for (int x = 1; x <= 13; ++x)
            for (int y = 1; y <= 2; ++y) Set(em, x, y, 0.35, 0.0); // mined elements too
        Set(em, 1, 1, 0.004, 400.0);
        Set(em, 1, 2, 0.006, 600.0);
        Set(em, 2, 1, 0.005, 500.0);
        Set(em, 2, 2, 0.005, 500.0);
        Set(em, 4, 1, 0.004, 500.0);
        Set(em, 4, 2, 0.006, 700.0);
        Set(em, 5, 1, 0.005, 600.0);
        Set(em, 7, 1, 0.008, 800.0);
        Set(em, 7, 2, 0.008, 10.0);
        Set(em, 9, 1, 0.004, 400.0);
        Set(em, 11, 1, 0.01, 850.0);
        Set(em, 11, 2, 0.01, 850.0);
        Set(em, 13, 1, 0.02, 600.0);
        Set(em, 13, 2, 0.02, 600.0);
        for (DCube* g : {&em.m.m_elemStrainSF, &em.m.m_pillarStressSF, &em.m.m_pillarStrainSF}) g->FillPlane(1, 99.0);
    }
};

TEST_F(SafetyFactors, ElementStrainFactorIsPeakStrainOverStrainForSofteningAndPlasticCoal)
{
    CModelDat& m = em.m;
    ElementSafetyFactors(m, m, *m.m_pNotices, m.m_disp, m.m_codes, m.m_seamThickness, m.m_elemStrainSF, 1);
    for (int x = 1; x <= 13; ++x) {
        for (int y = 1; y <= 2; ++y) {
            const char c = m.m_codes[1][x][y];
            const double strain = m.m_disp[1][x][y] / 2.0;
            double expected = 0.0;
            if (c == 'A') expected = 0.01 / strain;
            if (c == 'B' || c == 'E') expected = 0.005 / strain;
            EXPECT_DOUBLE_EQ(m.m_elemStrainSF[1][x][y], expected) << x << "," << y << " " << c;
        }
    }
    EXPECT_DOUBLE_EQ(m.m_elemStrainSF[1][1][1], 2.5);
}

TEST_F(SafetyFactors, PillarFactorsFromTheAveragedCurve)
{
    CModelDat& m = em.m;
    FindPillars(m, m, m, *m.m_pNotices, 1);
    PillarSafetyFactors(m, m, m, m, m, *m.m_pNotices, m.m_pillarStressSF, m.m_pillarStrainSF, 1);

    struct Expect {
        const char* what;
        std::vector<std::pair<int, int>> cells;
        double stressSF, strainSF;
    };
    const std::vector<Expect> expected = {
        // Highest at the Peak Strain with the Peak Stress.
        {"strain-softening only", {{1, 1}, {1, 2}, {2, 1}, {2, 2}}, 1000.0 / 500.0, 0.01 / 0.005},
        // Curve at 0.005: (2 x 500 + 800) / 3; at 0.01: (2 x 1000 + 800) / 3,
        // the highest; then (2 x 200 + 800) / 3.
        {"mixed", {{4, 1}, {4, 2}, {5, 1}}, (2.0 * 1000.0 + 800.0) / 3.0 / 600.0, 0.01 / 0.005},
        {"with gob", {{7, 1}, {7, 2}}, 0.0, 0.0},
        {"linear elastic", {{9, 1}}, 0.0, 0.0},
        // A rising plastic branch is highest at the break point 1.0.
        {"hardening plastic", {{11, 1}, {11, 2}}, (800.0 + 0.995 * 100.0) / 850.0, 1.0 / 0.01},
        // Past its peak: the strain factor for both.
        {"past peak", {{13, 1}, {13, 2}}, 0.5, 0.5},
    };
    std::vector<std::vector<bool>> seen(14, std::vector<bool>(3, false));
    for (const Expect& e : expected) {
        for (auto [x, y] : e.cells) {
            EXPECT_NEAR(m.m_pillarStressSF[1][x][y], e.stressSF, 1e-12 * e.stressSF) << e.what << " " << x << "," << y;
            EXPECT_NEAR(m.m_pillarStrainSF[1][x][y], e.strainSF, 1e-12 * e.strainSF) << e.what << " " << x << "," << y;
            seen[x][y] = true;
        }
    }
    for (int x = 1; x <= 13; ++x) {
        for (int y = 1; y <= 2; ++y) {
            if (seen[x][y]) continue;
            EXPECT_EQ(m.m_pillarStressSF[1][x][y], 0.0) << "mined " << x << "," << y;
            EXPECT_EQ(m.m_pillarStrainSF[1][x][y], 0.0) << "mined " << x << "," << y;
        }
    }
    DeletePillars(m);
}

TEST_F(SafetyFactors, PillarFactorsReadTheCodeGridNotTheStoredCode)
{
    CModelDat& m = em.m;
    FindPillars(m, m, m, *m.m_pNotices, 1);
    m.m_codes[1][1][1] = 'D'; // a gob member now: the whole pillar gets 0
    PillarSafetyFactors(m, m, m, m, m, *m.m_pNotices, m.m_pillarStressSF, m.m_pillarStrainSF, 1);
    EXPECT_EQ(m.m_pillarStressSF[1][2][2], 0.0);
    EXPECT_EQ(m.m_pillarStrainSF[1][2][2], 0.0);
    EXPECT_DOUBLE_EQ(m.m_pillarStrainSF[1][11][1], 100.0);
}

TEST(SafetyFactorsAllMined, EverythingZeroAndNoPillars)
{
    EvalModel em;
    em.m.m_calcSafetyFactors = 1;
    SetMaterials(em);
    em.Init(3, 2);
    CModelDat& m = em.m;
    for (DCube* g : {&m.m_elemStrainSF, &m.m_pillarStressSF, &m.m_pillarStrainSF}) g->FillPlane(1, 7.0);
    FindPillars(m, m, m, *m.m_pNotices, 1);
    ElementSafetyFactors(m, m, *m.m_pNotices, m.m_disp, m.m_codes, m.m_seamThickness, m.m_elemStrainSF, 1);
    PillarSafetyFactors(m, m, m, m, m, *m.m_pNotices, m.m_pillarStressSF, m.m_pillarStrainSF, 1);
    DeletePillars(m);
    EXPECT_EQ(m.m_firstPillar, nullptr);
    for (int x = 1; x <= 3; ++x)
        for (int y = 1; y <= 2; ++y)
            for (DCube* g : {&m.m_elemStrainSF, &m.m_pillarStressSF, &m.m_pillarStrainSF})
                EXPECT_EQ((*g)[1][x][y], 0.0);
}

TEST(ElementSafetyFactorErrors, StopOnCodesThatCannotBeEvaluated)
{
    struct Case {
        char code;
        int status;
        int index;
        bool secondBox;
        const char* tag;
    };
    const Case cases[] = {
        {'0', 1, 52, false, "ES1"},
        {'~', 2, 126, true, "ES2"},
        {static_cast<char>(-56), 2, -56, true, "ES2"},
        {'F', 5, 5, false, "ES5"}, // material F has type 7
    };
    for (const Case& c : cases) {
        EvalModel em;
        em.m.m_calcSafetyFactors = 1;
        SetMaterials(em);
        em.Material(5, 7, {1.0});
        em.Init(3, 2);
        em.Codes(1, {"AAA",
                     std::string("A") + c.code + "A"});
        CModelDat& m = em.m;
        m.m_disp[1][1][1] = 0.01;
        const std::string message =
            std::string("Material Code Out of Range in Element Safety Factor Routine - ") + c.tag + "\n";
        const std::string location = Format("i = 2, j = 1, integer code = %i\n", c.index);
        try {
            ElementSafetyFactors(m, m, *m.m_pNotices, m.m_disp, m.m_codes, m.m_seamThickness, m.m_elemStrainSF, 1);
            ADD_FAILURE() << c.tag << " did not stop";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.Status(), c.status) << c.tag;
            EXPECT_EQ(e.Message(), message) << c.tag;
            EXPECT_EQ(e.Detail(), c.secondBox ? location : std::string()) << c.tag;
            EXPECT_EQ(em.notices.console, message + location) << c.tag;
        }
        // Elements before the bad one were evaluated.
        EXPECT_DOUBLE_EQ(m.m_elemStrainSF[1][1][1], 2.0) << c.tag;
    }
}

TEST(SortUniqueStrains, SortsAfterTheFirstAndDropsRepeats)
{
    struct Case {
        const char* what;
        std::vector<double> in;
        std::vector<double> out; // the whole array afterwards
        int count;
    };
    const std::vector<Case> cases = {
        {"mixed pillar", {0, 0.01, 0.03, 1.0, 0.005, 1.0}, {0, 0.005, 0.01, 0.03, 1.0, 0}, 5},
        {"equal peaks", {0, 0.01, 1.0, 0.01, 1.0}, {0, 0.01, 1.0, 0, 0}, 3},
        {"zero peak", {0, 0.02, 0, 1.0}, {0, 0.02, 1.0, 0}, 3},
        {"first stays", {0.5, 0.2, 0.1}, {0.5, 0.1, 0.2}, 3},
        {"two equal", {0, 0}, {0, 0}, 1},
        {"two", {0, 0.5}, {0, 0.5}, 2},
        {"one", {0}, {0}, 1},
        {"three alike", {0, 0.2, 0.2, 0.2}, {0, 0.2, 0, 0}, 2},
    };
    CModelDat m;
    for (Case c : cases) {
        const int n = SortUniqueStrains(static_cast<int>(c.in.size()), c.in.data());
        EXPECT_EQ(n, c.count) << c.what;
        EXPECT_EQ(c.in, c.out) << c.what;
    }
}

TEST(IndexOfMaximum, FirstOfTheLargest)
{
    struct Case {
        std::vector<double> v;
        int n;
        int index;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0},           {{5}, 1, 0},        {{0, 1, 2}, 3, 2},    {{1, 3, 3, 2}, 4, 1},
        {{5, 1, 2}, 3, 0},    {{-1, -2}, 2, 0},   {{4, 4, 4}, 3, 0},    {{0, 1, 9}, 2, 1}, // n limits the scan
    };
    CModelDat m;
    for (const Case& c : cases) EXPECT_EQ(IndexOfMaximum(c.n, c.v.data()), c.index) << ::testing::PrintToString(c.v);
}

} // namespace

// Element energies (W, U, D) and the energies released between steps.

#include "eval_model.h"
#include "core/material_laws.h"
#include "evaluation/energy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Element width 10 and thickness 2: volume 200, area 100.
constexpr double kVolume = 200.0;

struct EnergyCase {
    const char* what;
    int type;
    std::vector<double> props;
    double strain;
    double W, U;
};

// Area under the material's stress-strain curve from 0 to `strain`, by the
// trapezoid rule on the law itself (for gob, the law already divides the
// strain by the height factor).
double WorkByIntegration(CModelDat& m, int k, double strain)
{
    const double* P = m.m_materialProps[k];
    const tavisk::laws::MaterialLaw* material = tavisk::laws::LawOfType(m.m_materialType[k]);
    auto law = [&](double e) { return material->stress(P, e); };
    const int n = 200000;
    const double h = strain / n;
    double sum = 0.5 * (law(0.0) + law(strain));
    for (int i = 1; i < n; ++i) sum += law(i * h);
    return sum * h;
}

TEST(Energy, InputStoredAndDissipatedForEveryTypeAndBranch)
{
    const double hardening = std::exp(0.5) - 1.0; // strain-hardening gob: b = 5, reduced strain 0.1
    const std::vector<EnergyCase> cases = {
        {"linear elastic coal", 1, {1.0e5, 0.0}, 0.01, 1000.0, 1000.0},
        {"softening, rising", 2, {1000.0, 0.01, 200.0, 0.03, 0.3}, 0.005, 250.0, 250.0},
        {"softening, at peak", 2, {1000.0, 0.01, 200.0, 0.03, 0.3}, 0.01, 1000.0, 1000.0},
        {"softening, falling", 2, {1000.0, 0.01, 200.0, 0.03, 0.3}, 0.02, 2600.0, 360.0},
        {"softening, at residual", 2, {1000.0, 0.01, 200.0, 0.03, 0.3}, 0.03, 3400.0, 40.0},
        // W grows by the residual stress x V per unit of strain, U stays.
        {"softening, residual", 2, {1000.0, 0.01, 200.0, 0.03, 0.3}, 0.05, 4200.0, 40.0},
        {"plastic, rising", 3, {800.0, 0.005, 1.0e4, 0.3}, 0.0025, 100.0, 100.0},
        {"plastic, plastic", 3, {800.0, 0.005, 1.0e4, 0.3}, 0.015, 2100.0, 506.25},
        {"bi-linear gob, first", 4, {100.0, 0.1, 2000.0, 2.0, 0.3}, 0.1, 500.0, 250.0},
        {"bi-linear gob, at initial", 4, {100.0, 0.1, 2000.0, 2.0, 0.3}, 0.2, 2000.0, 1000.0},
        {"bi-linear gob, hardening", 4, {100.0, 0.1, 2000.0, 2.0, 0.3}, 0.4, 10000.0, 9000.0},
        {"strain-hardening gob", 5, {1000.0, 3000.0, 400.0, 2.0, 0.3}, 0.2,
         (40.0 * hardening - 20.0) * kVolume * 2.0,
         (200.0 * hardening) * (200.0 * hardening) / 6000.0 * kVolume * 2.0},
        {"linear elastic gob", 6, {5000.0, 0.0, 2.0}, 0.2, 10000.0, 10000.0},
    };
    for (const EnergyCase& c : cases) {
        EvalModel em;
        em.m.m_calcEnergy = 1;
        em.Material(0, c.type, {c.props[0], c.props[1], c.props.size() > 2 ? c.props[2] : 0.0,
                                c.props.size() > 3 ? c.props[3] : 0.0, c.props.size() > 4 ? c.props[4] : 0.0});
        em.Init(1, 1);
        CModelDat& m = em.m;
        EXPECT_FALSE(m.m_prevStoredEnergy.Held()); // a single step keeps no previous state
        m.m_codes[1][1][1] = 'A';
        m.m_disp[1][1][1] = c.strain * 2.0;
        m.m_seamStress[1][1][1] = 123.0;
        CalcEnergy(m, m, m, m, m, *m.m_pNotices, 1, 1);
        const double W = m.m_inputEnergy[1][1][1], U = m.m_storedEnergy[1][1][1], D = m.m_dissipatedEnergy[1][1][1];
        EXPECT_NEAR(W, c.W, 1e-9 * c.W) << c.what;
        EXPECT_NEAR(U, c.U, 1e-9 * c.U) << c.what;
        EXPECT_NEAR(D, W - U, 1e-12 * W) << c.what;
        EXPECT_NEAR(W, kVolume * WorkByIntegration(m, 0, c.strain), 1e-6 * W) << c.what;
        EXPECT_EQ(m.m_storedReleased[1][1][1], 0.0) << c.what;
        EXPECT_EQ(m.m_kineticReleased[1][1][1], 0.0) << c.what;
        EXPECT_EQ(m.m_totalReleased[1][1][1], 0.0) << c.what;
    }
}

TEST(Energy, ReleasedAgainstThePreviousStep)
{
    EvalModel em;
    em.m.m_calcEnergy = 1;
    em.m.m_numSteps = 2;
    em.Material(0, 1, {1.0e5, 0.0});
    em.Material(1, 2, {1000.0, 0.01, 200.0, 0.03, 0.3});
    em.Init(5, 1);
    CModelDat& m = em.m;
    ASSERT_TRUE(m.m_prevCodes.Held());
    auto setStep = [&](const char* codes, std::vector<double> disp, std::vector<double> stress) {
        for (int x = 1; x <= 5; ++x) {
            m.m_codes[1][x][1] = codes[x - 1];
            m.m_disp[1][x][1] = disp[x - 1];
            m.m_seamStress[1][x][1] = stress[x - 1];
        }
    };
    for (DCube* g : {&m.m_storedReleased, &m.m_kineticReleased, &m.m_totalReleased}) g->FillPlane(1, 5.0);

    // x: 1 unchanged softening coal, 2 mined in step 2, 3 mined in step 1
    // and filled in step 2, 4 material changed, 5 mined in both.
    setStep("BA1A1", {0.01, 0.02, 0.05, 0.02, 0.3}, {500.0, 500.0, 0.0, 1000.0, 0.0});
    CalcEnergy(m, m, m, m, m, *m.m_pNotices, 1, 1);
    for (int x = 1; x <= 5; ++x) {
        EXPECT_EQ(m.m_storedReleased[1][x][1], 0.0);
        EXPECT_EQ(m.m_kineticReleased[1][x][1], 0.0);
        EXPECT_EQ(m.m_totalReleased[1][x][1], 0.0);
    }
    EXPECT_DOUBLE_EQ(m.m_prevStoredEnergy[1][2][1], 1000.0);
    EXPECT_EQ(m.m_prevSeamStress[1][4][1], 1000.0);

    for (int x = 1; x <= 5; ++x) m.m_prevCodes[1][x][1] = m.m_codes[1][x][1]; // as the code reader does
    setStep("B1AB1", {0.04, 0.05, 0.06, 0.04, 0.4}, {600.0, 0.0, 3000.0, 600.0, 0.0});
    CalcEnergy(m, m, m, m, m, *m.m_pNotices, 2, 1);

    struct Expect {
        const char* what;
        double W, U, SR, KR, TR;
    };
    const Expect expected[] = {
        {"unchanged", 2600.0, 360.0, 250.0 - 360.0, 0.0, 2240.0},
        {"mined now", 0.0, 0.0, 1000.0, 0.5 * 500.0 * 0.03 * 100.0, 1000.0 + 750.0},
        {"mined before", 9000.0, 9000.0, -9000.0, 0.5 * 3000.0 * 0.01 * 100.0, 1500.0 - 9000.0},
        {"changed", 2600.0, 360.0, 1000.0 - 360.0, 0.5 * 1600.0 * 0.02 * 100.0, 1600.0 + 640.0},
        {"mined in both", 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (int x = 1; x <= 5; ++x) {
        const Expect& e = expected[x - 1];
        const double tol = 1e-9 * 1e4;
        EXPECT_NEAR(m.m_inputEnergy[1][x][1], e.W, tol) << e.what;
        EXPECT_NEAR(m.m_storedEnergy[1][x][1], e.U, tol) << e.what;
        EXPECT_NEAR(m.m_dissipatedEnergy[1][x][1], e.W - e.U, tol) << e.what;
        EXPECT_NEAR(m.m_storedReleased[1][x][1], e.SR, tol) << e.what;
        EXPECT_NEAR(m.m_kineticReleased[1][x][1], e.KR, tol) << e.what;
        EXPECT_NEAR(m.m_totalReleased[1][x][1], e.TR, tol) << e.what;
        // The current state is the previous one for the next step.
        EXPECT_EQ(m.m_prevStoredEnergy[1][x][1], m.m_storedEnergy[1][x][1]) << e.what;
        EXPECT_EQ(m.m_prevDissipatedEnergy[1][x][1], m.m_dissipatedEnergy[1][x][1]) << e.what;
        EXPECT_EQ(m.m_prevDisp[1][x][1], m.m_disp[1][x][1]) << e.what;
        EXPECT_EQ(m.m_prevSeamStress[1][x][1], m.m_seamStress[1][x][1]) << e.what;
    }
}

TEST(Energy, StopsOnCodesThatCannotBeEvaluated)
{
    struct Case {
        const char* tag;
        char code;     // at element (2, 1)
        char prevCode; // previous step's code there; 0: a first step
        int status;
        std::string location, detail;
    };
    const std::string range = "Material Code Out of Range in Energy Calculation Routine - ";
    const Case cases[] = {
        {"EC1", '0', 0, 1, "i = 2, j = 1, integer code = 52\n", "i = 2, j = 1, integer code = 52\n"},
        {"EC2", '~', 0, 2, "i = 2, j = 1, integer code = 126\n", "i = 2, j = 1, integer code = 126\n"},
        {"EC3", 'F', 0, 3, "i = 2, j = 1, integer code = 5\n", "i = 2, j = 1, integer code = 5\n"},
        // The previous material Z has no type.
        {"EC4", 'A', 'Z', 3, "i = 2, j = 1, integer code = 0\n",
         "i = 2, j = 1, old integer code = 25, integer code = 0\n"},
    };
    for (const Case& c : cases) {
        EvalModel em;
        em.m.m_calcEnergy = 1;
        em.m.m_numSteps = 2;
        em.Material(0, 1, {1.0e5, 0.0});
        em.Material(5, 7, {1.0});
        em.Init(3, 1);
        CModelDat& m = em.m;
        em.Codes(1, {std::string("A") + c.code + "A"});
        const int step = c.prevCode != 0 ? 2 : 1;
        if (c.prevCode != 0) {
            em.Codes(1, {"AAA"});
            CalcEnergy(m, m, m, m, m, *m.m_pNotices, 1, 1);
            for (int x = 1; x <= 3; ++x) m.m_prevCodes[1][x][1] = m.m_codes[1][x][1];
            m.m_prevCodes[1][2][1] = c.prevCode;
            m.m_codes[1][2][1] = c.code;
        }
        const std::string message = (c.prevCode != 0)
                                        ? "Material Code Change is Out of Range in Energy Calculation Routine - EC4\n"
                                        : range + c.tag + "\n";
        try {
            CalcEnergy(m, m, m, m, m, *m.m_pNotices, step, 1);
            ADD_FAILURE() << c.tag << " did not stop";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.Status(), c.status) << c.tag;
            EXPECT_EQ(e.Message(), message) << c.tag;
            EXPECT_EQ(e.Detail(), c.detail) << c.tag;
            EXPECT_EQ(em.notices.console, message + c.location) << c.tag;
        }
    }
}

} // namespace

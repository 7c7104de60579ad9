// Roof bending stresses from the curvature of the convergence and the remote
// strains.

#include "eval_model.h"
#include "evaluation/roof_stresses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// t = 8, E = 1e6, element width 2: f = t E / (4 width^2) = 5e5.
void RoofModel(EvalModel& em, int nx, int ny, int remote)
{
    em.m.m_calcRoofStress = 1;
    em.m.m_calcRemoteStrains = remote;
    em.m.m_layerThickness = 8.0;
    em.m.m_elasticModulus = 1.0e6;
    em.m.m_elementWidth = 2.0;
    em.Init(nx, ny);
}

void FillConvergence(CModelDat& m, double (*w)(int i, int j))
{
    for (int i = 0; i <= m.m_numX + 1; ++i)
        for (int j = 0; j <= m.m_numY + 1; ++j) m.m_disp[1][i][j] = w(i, j);
}

TEST(RoofStresses, UniformConvergenceGivesNoBendingInsideAndTheGhostBorderAtTheEdges)
{
    EvalModel em;
    RoofModel(em, 5, 4, 0);
    CModelDat& m = em.m;
    // Symmetry on every edge: the border repeats the edge values.
    FillConvergence(m, [](int, int) { return 0.3; });
    RoofStresses(m, m, m, m, 1);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j)
            for (DCube* g : {&m.m_roofStressX, &m.m_roofStressY, &m.m_roofCompression, &m.m_roofTension,
                             &m.m_roofStressMax})
                EXPECT_EQ((*g)[1][i][j], 0.0) << i << "," << j;

    // A zero border (no symmetry): the edge elements bend.
    FillConvergence(m, [](int i, int j) { return (i == 0 || i == 6 || j == 0 || j == 5) ? 0.0 : 0.3; });
    RoofStresses(m, m, m, m, 1);
    const double edge = -0.3 * 5.0e5;
    EXPECT_DOUBLE_EQ(m.m_roofStressX[1][1][2], edge);
    EXPECT_DOUBLE_EQ(m.m_roofStressX[1][5][2], edge);
    EXPECT_EQ(m.m_roofStressY[1][3][2], 0.0);
    EXPECT_DOUBLE_EQ(m.m_roofStressY[1][3][1], edge);
    EXPECT_DOUBLE_EQ(m.m_roofStressY[1][3][4], edge);
    EXPECT_EQ(m.m_roofStressX[1][3][2], 0.0);
    // Corner: both directions bend equally; the maximum is the tension.
    EXPECT_DOUBLE_EQ(m.m_roofStressMax[1][1][1], edge);
}

TEST(RoofStresses, ParabolicConvergenceGivesHalfOfTEBeta)
{
    EvalModel em;
    RoofModel(em, 6, 3, 0);
    CModelDat& m = em.m;
    // w = beta (i width)^2 with beta = 0.001.
    FillConvergence(m, [](int i, int) { return 0.001 * (i * 2.0) * (i * 2.0); });
    RoofStresses(m, m, m, m, 1);
    const double expected = 8.0 * 1.0e6 * 0.001 / 2.0;
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(m.m_roofStressX[1][i][j], expected, 1e-9 * expected);
            EXPECT_EQ(m.m_roofStressY[1][i][j], 0.0);
            EXPECT_EQ(m.m_roofCompression[1][i][j], m.m_roofStressX[1][i][j]);
            EXPECT_EQ(m.m_roofTension[1][i][j], 0.0);
            EXPECT_EQ(m.m_roofStressMax[1][i][j], m.m_roofStressX[1][i][j]);
        }
    }
}

TEST(RoofStresses, RemoteStrainsAddAndTheExtremesFollowTheSigns)
{
    struct Case {
        double X, Y; // E x strain in each direction
        double compression, tension, maximum;
    };
    const Case cases[] = {
        {3.0, -3.0, 3.0, -3.0, -3.0}, // equal magnitudes: the tension
        {-3.0, 3.0, 3.0, -3.0, -3.0},
        {5.0, -2.0, 5.0, -2.0, 5.0},
        {2.0, -5.0, 2.0, -5.0, -5.0},
        {-1.0, -4.0, -1.0, -4.0, -4.0},
        {4.0, 4.0, 4.0, 4.0, 4.0},
        {0.0, 0.0, 0.0, 0.0, 0.0},
    };
    const int n = static_cast<int>(std::size(cases));
    EvalModel em;
    RoofModel(em, n, 1, 1);
    CModelDat& m = em.m;
    FillConvergence(m, [](int, int) { return 0.25; }); // no curvature anywhere
    for (int i = 1; i <= n; ++i) {
        m.m_remoteStrainX[1][i][1] = cases[i - 1].X / 1.0e6;
        m.m_remoteStrainY[1][i][1] = cases[i - 1].Y / 1.0e6;
    }
    RoofStresses(m, m, m, m, 1);
    for (int i = 1; i <= n; ++i) {
        const Case& c = cases[i - 1];
        EXPECT_DOUBLE_EQ(m.m_roofStressX[1][i][1], c.X) << i;
        EXPECT_DOUBLE_EQ(m.m_roofStressY[1][i][1], c.Y) << i;
        EXPECT_DOUBLE_EQ(m.m_roofCompression[1][i][1], c.compression) << i;
        EXPECT_DOUBLE_EQ(m.m_roofTension[1][i][1], c.tension) << i;
        EXPECT_DOUBLE_EQ(m.m_roofStressMax[1][i][1], c.maximum) << i;
    }

    // Curvature and remote strain add up.
    m.m_disp[1][3][1] = 0.25 - 1.0e-6; // X and Y second differences 2e-6 each
    RoofStresses(m, m, m, m, 1);
    EXPECT_NEAR(m.m_roofStressX[1][3][1], 2.0e-6 * 5.0e5 + cases[2].X, 1e-9);
    EXPECT_NEAR(m.m_roofStressY[1][3][1], 2.0e-6 * 5.0e5 + cases[2].Y, 1e-9);
}

TEST(RoofStresses, RemoteStrainsOffAreNotRead)
{
    EvalModel em;
    RoofModel(em, 2, 2, 0);
    EXPECT_FALSE(em.m.m_remoteStrainX.Held());
    FillConvergence(em.m, [](int, int) { return 1.0; });
    RoofStresses(em.m, em.m, em.m, em.m, 1);
    EXPECT_EQ(em.m.m_roofStressMax[1][2][2], 0.0);
}

} // namespace

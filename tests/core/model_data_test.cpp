// InitializeData and FreeData: which grids exist for which options, their
// initial content, the layer factor, and that FreeData gives back exactly
// what InitializeData took (and the code grid).
#include "core/arrays.h"
#include "core/model_dat.h"

#include <gtest/gtest.h>

using tavisk::detail::g_liveBlocks;

namespace {

constexpr int S = 2, NX = 20, NY = 10;

// Blocks held by a grid of each shape (pointer blocks and rows).
constexpr long kBorderedCube = 1 + S * (1 + (NX + 2)); // [1..S][0..NX+1][0..NY+1]
constexpr long kSeamCube = 1 + S * (1 + NX);           // [1..S][1..NX][1..NY]
constexpr long kBlockMatrix = 1 + NX;                  // [1..NX][1..NY]

void SetUpModel(CModelDat& m)
{
    m.m_numSeams = S;
    m.m_numX = NX;
    m.m_numY = NY;
    m.m_numSteps = 2;
    m.m_layerThickness = 10.0;
    m.m_poissonsRatio = 0.25;
    m.m_stressGradient = 1.1;
    m.m_seamZ[1] = -500.0;
    m.m_seamZ[2] = -350.5;
}

std::vector<DCube*> AlwaysCubes(CModelDat& m)
{
    return {&m.m_disp, &m.m_oldDisp, &m.m_seamStress, &m.m_overburdenGrid, &m.m_mirrorStress, &m.m_interseamStress};
}

struct OptionCase {
    const char* name;
    void (*set)(CModelDat&);
    long extraBlocks;
};

} // namespace

TEST(ModelData, ConstructionDefaultsHoldNoArrays)
{
    CModelDat m;
    EXPECT_EQ(m.m_numX, 0);
    EXPECT_EQ(m.m_numY, 0);
    EXPECT_EQ(m.m_numSeams, 0);
    EXPECT_EQ(m.m_numOffSeamPlanes, 0);
    EXPECT_EQ(m.m_calcEnergy, 0);
    EXPECT_TRUE(m.m_title.empty());
    EXPECT_FALSE(m.m_codes.Held());
    EXPECT_FALSE(m.RunGridsHeld());
}

TEST(ModelData, EveryOptionOffAllocatesOnlyTheAlwaysPresentGrids)
{
    const long before = g_liveBlocks;
    CModelDat m;
    SetUpModel(m);
    m.m_codes.Allocate(1, S, 1, NX, 1, NY); // as a read leaves it
    const long withCodes = g_liveBlocks;
    EXPECT_EQ(m.InitializeData(), 1);
    EXPECT_EQ(g_liveBlocks - withCodes, 2 * kBorderedCube + 4 * kSeamCube + kBlockMatrix);
    for (DCube* g : AlwaysCubes(m)) EXPECT_TRUE(g->Held());
    EXPECT_TRUE(m.m_blockDisp.Held());
    for (const DCube* g : {&m.m_remoteDisp, &m.m_elemStrainSF, &m.m_inputEnergy, &m.m_prevDisp, &m.m_roofStressX,
                           &m.m_offSeamDisp})
        EXPECT_FALSE(g->Held());
    EXPECT_FALSE(m.m_prevCodes.Held());
    EXPECT_FALSE(m.m_pillarGrid.Held());

    m.FreeData();
    EXPECT_FALSE(m.m_codes.Held());
    for (DCube* g : AlwaysCubes(m)) EXPECT_FALSE(g->Held());
    EXPECT_EQ(g_liveBlocks, before);
}

TEST(ModelData, EachOptionAddsItsOwnGrids)
{
    const std::vector<OptionCase> cases = {
        {"remote strains", [](CModelDat& m) { m.m_calcRemoteStrains = 1; }, 5 * kSeamCube},
        {"safety factors", [](CModelDat& m) { m.m_calcSafetyFactors = 1; }, 3 * kSeamCube + kBlockMatrix},
        {"energy, two steps", [](CModelDat& m) { m.m_calcEnergy = 1; }, 6 * kSeamCube + 4 * kSeamCube + kSeamCube},
        {"energy, one step",
         [](CModelDat& m) {
             m.m_calcEnergy = 1;
             m.m_numSteps = 1;
         },
         6 * kSeamCube},
        {"roof stresses", [](CModelDat& m) { m.m_calcRoofStress = 1; }, 5 * kSeamCube},
        {"three off-seam planes of 4 x 3 blocks",
         [](CModelDat& m) {
             m.m_numOffSeamPlanes = 3;
             m.m_offSeamNumX = 4;
             m.m_offSeamNumY = 3;
         },
         5 * (1 + 3 * (1 + 4))},
        {"an option value of 2 is off", [](CModelDat& m) { m.m_calcRoofStress = 2; }, 0},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = g_liveBlocks;
        CModelDat m;
        SetUpModel(m);
        c.set(m);
        m.InitializeData();
        EXPECT_EQ(g_liveBlocks - before, 2 * kBorderedCube + 4 * kSeamCube + kBlockMatrix + c.extraBlocks);
        m.FreeData();
        EXPECT_EQ(g_liveBlocks, before);
    }
}

TEST(ModelData, EnergyGridsAndPreviousStepGrids)
{
    CModelDat m;
    SetUpModel(m);
    m.m_calcEnergy = 1;
    m.InitializeData();
    for (const DCube* g : {&m.m_inputEnergy, &m.m_storedEnergy, &m.m_dissipatedEnergy, &m.m_storedReleased,
                           &m.m_kineticReleased, &m.m_totalReleased, &m.m_prevStoredEnergy,
                           &m.m_prevDissipatedEnergy, &m.m_prevDisp, &m.m_prevSeamStress})
        EXPECT_TRUE(g->Held());
    EXPECT_TRUE(m.m_prevCodes.Held());
    m.FreeData();

    m.m_numSteps = 1;
    m.InitializeData();
    EXPECT_TRUE(m.m_storedEnergy.Held());
    for (const DCube* g : {&m.m_prevStoredEnergy, &m.m_prevDissipatedEnergy, &m.m_prevDisp, &m.m_prevSeamStress})
        EXPECT_FALSE(g->Held());
    EXPECT_FALSE(m.m_prevCodes.Held());
    m.FreeData();
}

TEST(ModelData, InitialContentOfTheRunGrids)
{
    CModelDat m;
    SetUpModel(m);
    m.m_calcRoofStress = 1;
    m.m_calcSafetyFactors = 1;
    m.m_profile[1].m_loops[2] = 7;
    m.m_profile[0].m_topoSeconds = 9;
    m.m_sorMaxChange[2][1] = 0.5;
    m.InitializeData();

    // Layer factor: the exact 2.9814239699997196 rounded to single precision.
    EXPECT_EQ(m.m_layerFactor, 2.981423854827881);

    for (int s = 1; s <= S; ++s) {
        const double overburden = -(m.m_seamZ[s] * m.m_stressGradient);
        EXPECT_EQ(m.m_overburdenStress, -(m.m_seamZ[S] * m.m_stressGradient));
        for (int x = 0; x <= NX + 1; ++x)
            for (int y = 0; y <= NY + 1; ++y) {
                ASSERT_EQ(m.m_disp[s][x][y], 0.0);
                ASSERT_EQ(m.m_oldDisp[s][x][y], 0.0);
            }
        for (int x = 1; x <= NX; ++x)
            for (int y = 1; y <= NY; ++y) {
                ASSERT_EQ(m.m_overburdenGrid[s][x][y], overburden);
                ASSERT_EQ(m.m_seamStress[s][x][y], 0.0);
                ASSERT_EQ(m.m_mirrorStress[s][x][y], 0.0);
                ASSERT_EQ(m.m_interseamStress[s][x][y], 0.0);
                ASSERT_EQ(m.m_roofStressMax[s][x][y], 0.0);
                ASSERT_EQ(m.m_roofStressX[s][x][y], 0.0);
                ASSERT_EQ(m.m_pillarGrid[x][y], nullptr);
            }
    }
    EXPECT_EQ(m.m_overburdenGrid[1][1][1], 550.0);
    EXPECT_EQ(m.m_overburdenGrid[2][NX][NY], -(-350.5 * 1.1));
    EXPECT_EQ(m.m_profile[1].m_loops[2], 0);
    EXPECT_EQ(m.m_profile[0].m_topoSeconds, 0);
    EXPECT_EQ(m.m_sorMaxChange[2][1], 0.0);
    m.FreeData();
}

TEST(ModelData, WithTopographyTheOverburdenIsLeftToTheTopographicPhase)
{
    CModelDat m;
    SetUpModel(m);
    m.m_calcTopo = 1;
    m.InitializeData();
    for (int s = 1; s <= S; ++s)
        for (int x = 1; x <= NX; ++x)
            for (int y = 1; y <= NY; ++y) ASSERT_NE(m.m_overburdenGrid[s][x][y], -(m.m_seamZ[s] * 1.1));
    m.FreeData();
}

// The bundled examples' descriptions build into the models of the input files
// next to them: every field the reader fills and every code of every step are
// the same (the files' number texts differ, the values they read to do not),
// and the DEM of the all-options example resamples to the heights of its .top.
#include "build_fixture.h"

#include "build/write_model.h"
#include "core/model_dat.h"
#include "input/read_input.h"
#include "input/step_code_set.h"
#include "support/whole_run.h"

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

void ExpectSameModel(const CModelDat& a, const StepCodes& codesA, const CModelDat& b, const StepCodes& codesB)
{
    EXPECT_EQ(a.m_title, b.m_title);
    EXPECT_EQ(a.m_poissonsRatio, b.m_poissonsRatio);
    EXPECT_EQ(a.m_elasticModulus, b.m_elasticModulus);
    EXPECT_EQ(a.m_layerThickness, b.m_layerThickness);
    EXPECT_EQ(a.m_numSeams, b.m_numSeams);
    EXPECT_EQ(a.m_unitSystem, b.m_unitSystem);
    ASSERT_EQ(a.m_numMaterials, b.m_numMaterials);
    for (int k = 0; k < a.m_numMaterials; ++k) {
        EXPECT_EQ(a.m_materialType[k], b.m_materialType[k]) << "material " << k;
        for (int v = 0; v < 5; ++v) EXPECT_EQ(a.m_materialProps[k][v], b.m_materialProps[k][v]) << k << "," << v;
    }
    EXPECT_EQ(a.m_elementWidth, b.m_elementWidth);
    EXPECT_EQ(a.m_numX, b.m_numX);
    EXPECT_EQ(a.m_numY, b.m_numY);
    EXPECT_EQ(a.m_stressGradient, b.m_stressGradient);
    for (int s = 1; s <= a.m_numSeams; ++s) {
        EXPECT_EQ(a.m_seamX[s], b.m_seamX[s]);
        EXPECT_EQ(a.m_seamY[s], b.m_seamY[s]);
        EXPECT_EQ(a.m_seamZ[s], b.m_seamZ[s]);
        EXPECT_EQ(a.m_seamThickness[s], b.m_seamThickness[s]);
    }
    EXPECT_EQ(a.m_relaxFactor, b.m_relaxFactor);
    EXPECT_EQ(a.m_convergence, b.m_convergence);
    EXPECT_EQ(a.m_maxIterations, b.m_maxIterations);
    EXPECT_EQ(a.m_startStep, b.m_startStep);
    EXPECT_EQ(a.m_numSteps, b.m_numSteps);
    const int options[][2] = {{a.m_surfaceEffects, b.m_surfaceEffects},       {a.m_numOffSeamPlanes, b.m_numOffSeamPlanes},
                              {a.m_calcTopo, b.m_calcTopo},                   {a.m_calcSafetyFactors, b.m_calcSafetyFactors},
                              {a.m_calcRemoteStrains, b.m_calcRemoteStrains}, {a.m_calcEnergy, b.m_calcEnergy},
                              {a.m_includeFault, b.m_includeFault},           {a.m_calcRoofStress, b.m_calcRoofStress},
                              {a.m_bcNorth, b.m_bcNorth},                     {a.m_bcEast, b.m_bcEast},
                              {a.m_bcSouth, b.m_bcSouth},                     {a.m_bcWest, b.m_bcWest}};
    for (const auto& o : options) EXPECT_EQ(o[0], o[1]);
    if (a.m_numOffSeamPlanes > 0) {
        EXPECT_EQ(a.m_offSeamNumBlocks, b.m_offSeamNumBlocks);
        EXPECT_EQ(a.m_offSeamBlockWidth, b.m_offSeamBlockWidth);
        EXPECT_EQ(a.m_offSeamNumX, b.m_offSeamNumX);
        EXPECT_EQ(a.m_offSeamNumY, b.m_offSeamNumY);
        EXPECT_EQ(a.m_offSeamX, b.m_offSeamX);
        EXPECT_EQ(a.m_offSeamY, b.m_offSeamY);
        EXPECT_EQ(a.m_offSeamZ, b.m_offSeamZ);
    }
    if (a.m_includeFault == 1) {
        EXPECT_EQ(a.m_faultParallelY, b.m_faultParallelY);
        EXPECT_EQ(a.m_faultXFirst, b.m_faultXFirst);
        EXPECT_EQ(a.m_faultXLast, b.m_faultXLast);
        EXPECT_EQ(a.m_faultYFirst, b.m_faultYFirst);
        EXPECT_EQ(a.m_faultYLast, b.m_faultYLast);
    }
    EXPECT_TRUE(codesA == codesB) << "the material codes differ";
}

std::vector<double> TopValues(const std::string& path)
{
    std::istringstream in(ReadFile(path));
    std::string line;
    for (int i = 0; i < 3; ++i) std::getline(in, line);
    std::vector<double> values;
    while (std::getline(in, line))
        if (!line.empty()) values.push_back(std::stod(line));
    return values;
}

class BundledExample : public ::testing::TestWithParam<const char*> {};

TEST_P(BundledExample, BuildsIntoTheModelOfItsInputFile)
{
    const fs::path description = fs::path(TAVISK_SOURCE_DIR) / "examples" / GetParam();
    const fs::path input = fs::path(description).replace_extension(".inp");
    TempDir dir;
    const auto built = tavisk::build::BuildModel(description.string());
    tavisk::build::WriteBuiltModel(built, dir.File("built.inp"));
    CModelDat fromDescription, fromFile;
    StepCodes builtCodes, keptCodes;
    ReadModelFile(fromDescription, dir.File("built.inp"), &builtCodes);
    ReadModelFile(fromFile, input.string(), &keptCodes);
    ExpectSameModel(fromDescription, builtCodes, fromFile, keptCodes);
    const fs::path top = fs::path(input).replace_extension(".top");
    if (fs::exists(top)) {
        EXPECT_EQ(TopValues(dir.File("built.top")), TopValues(top.string()));
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, BundledExample,
                         ::testing::Values("room-and-pillar/room_and_pillar.toml", "longwall/longwall.toml",
                                           "two-seams/two_seams.toml", "all-options/all_options.toml"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string n = fs::path(param.param).stem().string();
                             return n;
                         });

} // namespace

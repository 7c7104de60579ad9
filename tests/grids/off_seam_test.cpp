// Off-seam planes: the contributions of the seams and their images, and the
// .of files.
#include "grids/grid_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Eight times pi, written out to double precision; it stands in the denominator of ClosedForm.
constexpr double kEightPi = 25.132741228718345;

// Two seams of 10 x 10 elements of 10 units, each closing at one element;
// two planes of 4 x 3 blocks of 25 units at Z = -50 and -20.
void SetOffSeamModel(CModelDat& m, int unitSystem, int surfaceEffects)
{
    m.m_poissonsRatio = 0.25;
    m.m_elasticModulus = 1.0e10;
    m.m_layerThickness = 10.0;
    m.m_numSeams = 2;
    m.m_unitSystem = unitSystem;
    m.m_elementWidth = 10.0;
    m.m_numX = 10;
    m.m_numY = 10;
    m.m_stressGradient = 25000.0;
    m.m_seamX[1] = 0.0;
    m.m_seamY[1] = 0.0;
    m.m_seamZ[1] = -100.0;
    m.m_seamX[2] = 5.0;
    m.m_seamY[2] = 0.0;
    m.m_seamZ[2] = -130.0;
    m.m_seamThickness[1] = m.m_seamThickness[2] = 2.0;
    m.m_numSteps = 3;
    m.m_surfaceEffects = surfaceEffects;
    m.m_numOffSeamPlanes = 2;
    m.m_offSeamNumBlocks = 12;
    m.m_offSeamBlockWidth = 25.0;
    m.m_offSeamNumX = 4;
    m.m_offSeamNumY = 3;
    m.m_offSeamX = -10.0;
    m.m_offSeamY = 5.0;
    // Planes count from 1, so slot 0 is a filler: plane 1 lies at -50 and plane 2 at -20.
    m.m_offSeamZ = {0.0, -50.0, -20.0};
    const char* units[] = {"in", "ft", "m", "m"};
    m.m_lengthUnit = units[unitSystem];
    // Lengths are held in inches for unit system 1 and only written in feet, hence 1/12.
    m.m_lengthFactor = unitSystem == 1 ? 1.0 / 12.0 : 1.0;
    m.InitializeData();
    // ClosedForm counts on these two being the only closing elements and repeats their indices in
    // its table, so the two places must change together. They are set after InitializeData.
    m.m_disp[1][5][5] = 0.5;
    m.m_disp[2][3][8] = 0.25;
}

struct OffSeamRun : GridRun {
    OffSeamRun(const TempDir& dir, int unitSystem = 2, int surfaceEffects = 0) : GridRun(dir)
    {
        SetOffSeamModel(model, unitSystem, surfaceEffects);
    }
};

// Displacement at block (x, y) of plane p from the one closing element of
// each seam: c a^2 / (8 pi lambda h) exp(-r^2 / (4 lambda |h|)), h the source's
// elevation less the plane's; the image of a seam closes by -c at -Z.
double ClosedForm(const CModelDat& m, int p, int x, int y)
{
    const double lambda = m.m_layerFactor, a = m.m_elementWidth, b = m.m_offSeamBlockWidth;
    // Row s holds the closing element of seam s; row 0 is a filler because seams count from 1.
    const int cells[3][2] = {{0, 0}, {5, 5}, {3, 8}};
    double w = 0.0;
    for (int s = 1; s <= 2; ++s) {
        const int i = cells[s][0], j = cells[s][1];
        const double c = m.m_disp[s][i][j];
        // Both points are centres. For plane 1, block (2,2) lies at x = -10 + 1.5 * 25 = 27.5 and
        // element (5,5) of seam 1 at 4.5 * 10 = 45, so dx is -17.5; in y they lie at 42.5 and 45.
        const double dx = (m.m_offSeamX + (x - 0.5) * b) - (m.m_seamX[s] + (i - 0.5) * a);
        const double dy = (m.m_offSeamY + (y - 0.5) * b) - (m.m_seamY[s] + (j - 0.5) * a);
        const double r2 = dx * dx + dy * dy;
        // Negative for a seam below the plane: seam 1 at -100 against plane 1 at -50 gives h =
        // -50, so a positive closure moves the plane down.
        const double h = m.m_seamZ[s] - m.m_offSeamZ[p];
        w += c * a * a / (kEightPi * lambda * h) * std::exp(-r2 / (4.0 * lambda * std::fabs(h)));
        if (m.m_surfaceEffects == 1) {
            // The image of seam 1 lies at +100, so hi is 100 + 50 = 150 for plane 1. With the
            // closure's sign turned as well, its share is also downward.
            const double hi = -m.m_seamZ[s] - m.m_offSeamZ[p];
            w += -c * a * a / (kEightPi * lambda * hi) * std::exp(-r2 / (4.0 * lambda * std::fabs(hi)));
        }
    }
    return w;
}

std::string Row(const CModelDat& m, int p, int x, int y)
{
    // The length factor goes on the displacement alone, since slopes and strains have no length
    // unit. The format must match the file to the character, trailing blank included, as whole
    // lines are compared.
    return Format("%12.5g, %12.5g, %12.5g, %12.5g, %12.5g ", m.m_offSeamDisp[p][x][y] * m.m_lengthFactor,
                  m.m_offSeamSlopeX[p][x][y], m.m_offSeamSlopeY[p][x][y], m.m_offSeamStrainX[p][x][y],
                  m.m_offSeamStrainY[p][x][y]);
}

class OffSeam : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test finds the output files of another.
    TempDir dir;
};

// The parameter is the surface effects switch, 0 or 1.
class OffSeamSurface : public OffSeam, public ::testing::WithParamInterface<int> {};

TEST_P(OffSeamSurface, SumsEverySeamAndItsImageOnlyWithSurfaceEffects)
{
    const int surface = GetParam();
    OffSeamRun run(dir, 2, surface);
    // Values left from an earlier step must not carry over.
    for (int p = 1; p <= 2; ++p) run.model.m_offSeamDisp.FillPlane(p, 99.0);
    OffSeamDisplacements(run.model, FastKernels(), 1);

    for (int p = 1; p <= 2; ++p)
        for (int x = 1; x <= 4; ++x)
            for (int y = 1; y <= 3; ++y) {
                const double expected = ClosedForm(run.model, p, x, y);
                // The tolerance is relative, so a block with a small displacement is held to the
                // same twelve digits as one near a closing element.
                ASSERT_NEAR(run.model.m_offSeamDisp[p][x][y], expected, 1e-12 * std::fabs(expected))
                    << p << ":" << x << "," << y;
            }
    // Above a closing seam the ground moves down.
    EXPECT_LT(run.model.m_offSeamDisp[1][2][2], 0.0);

    EXPECT_EQ(run.display.Count("SetPhaseText(Off-Seam Displacements, Seam 2 to Grid 1)"), 1);
    EXPECT_EQ(run.display.Count("SetPhaseText(Off-Seam Displacements, Seam 1 to Grid 2)"), 1);
    // The seam number is left off so that both mirror seams are counted on both planes, 2 * 2 = 4;
    // the next check names seam 2 and finds it once per plane.
    EXPECT_EQ(run.display.Count("SetPhaseText(Calculating Off-Seam Disp. from Mirror Seam "), surface == 1 ? 4 : 0);
    EXPECT_EQ(run.display.Count("SetPhaseText(Calculating Off-Seam Disp. from Mirror Seam 2)"), surface == 1 ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(SurfaceEffects, OffSeamSurface, ::testing::Values(0, 1));

TEST_F(OffSeam, FileHasThreeHeaderLinesThenOneBlockPerStep)
{
    OffSeamRun run(dir, 2, 1);
    // The first step must replace an old file. If it appended, the stale line would come first and
    // both the line count and the header checks would fail.
    dir.Write("m.of1", "left from an earlier run\n");

    std::vector<std::string> expected[3];
    for (int step = 1; step <= 3; ++step) {
        // The rows are taken right after each call, because the model holds just the step
        // calculated last while the file gathers all three.
        OffSeamDisplacements(run.model, FastKernels(), step);
        for (int p = 1; p <= 2; ++p)
            for (int x = 1; x <= 4; ++x)
                for (int y = 1; y <= 3; ++y) expected[p].push_back(Row(run.model, p, x, y));
        // The seams close further between the steps.
        run.model.m_disp[1][5][5] *= 2.0;
        // The closures run 0.5, 1, 2 in seam 1 and 0.25, 0.35, 0.45 in seam 2, so no step repeats
        // the rows of the one before.
        run.model.m_disp[2][3][8] += 0.1;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.of3")));

    for (int p = 1; p <= 2; ++p) {
        const auto lines = Lines(ReadFile(dir.File("m.of" + std::to_string(p))));
        ASSERT_EQ(lines.size(), 3u + 3u * 12u) << p;
        EXPECT_EQ(lines[0], "  3,      12,           25,   4,   3,          -10,            5");
        EXPECT_EQ(lines[1], "  5, Off-seam Displacement, X-Slope, Y-Slope, X-Strain, Y-Strain");
        EXPECT_EQ(lines[2], "  5, m, Slope, Slope, Strain, Strain ");
        // Blocks are written with x outermost and y innermost, the order in which the expected
        // rows were gathered.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), expected[p]);
    }
    // The steps differ, so each block holds its own step.
    EXPECT_NE(expected[1][0], expected[1][12]);
    // With 12 blocks a step, entries 0, 12 and 24 are block (1,1) of steps 1, 2 and 3.
    EXPECT_NE(expected[1][12], expected[1][24]);
}

TEST_F(OffSeam, FeetDivideOnlyTheDisplacementColumnByTwelve)
{
    // Both runs write files of the same names, so the inch run needs its own folder.
    TempDir inches;
    OffSeamRun in(inches, 0, 1);
    OffSeamRun ft(dir, 1, 1);
    OffSeamDisplacements(in.model, FastKernels(), 1);
    OffSeamDisplacements(ft.model, FastKernels(), 1);

    const auto inLines = Lines(ReadFile(inches.File("m.of2")));
    const auto ftLines = Lines(ReadFile(dir.File("m.of2")));
    // Three header lines and the 12 blocks of the one step calculated, although the model has
    // three steps.
    ASSERT_EQ(ftLines.size(), 15u);
    ASSERT_EQ(inLines.size(), 15u);
    EXPECT_EQ(inLines[2], "  5, in, Slope, Slope, Strain, Strain ");
    EXPECT_EQ(ftLines[2], "  5, ft, Slope, Slope, Strain, Strain ");
    EXPECT_EQ(ftLines[0], inLines[0]); // geometry as held, no factor

    int x = 1, y = 1;
    for (std::size_t n = 3; n < ftLines.size(); ++n) {
        const auto ftCols = Split(ftLines[n]);
        const auto inCols = Split(inLines[n]);
        ASSERT_EQ(ftCols.size(), 5u);
        const double w = ft.model.m_offSeamDisp[2][x][y];
        // Multiplied by 1/12 as the model does, not divided by 12, so that rounding cannot make
        // the texts differ.
        EXPECT_EQ(ftCols[0], Format("%12.5g", w * (1.0 / 12.0))) << n;
        EXPECT_EQ(inCols[0], Format("%12.5g", w)) << n;
        for (int k = 1; k < 5; ++k) EXPECT_EQ(ftCols[k], inCols[k]) << n << " column " << k;
        // Follows the file's order: (1,1), (1,2), (1,3), then (2,1).
        if (++y > 3) y = 1, ++x;
    }
    // Guards the loop above: if the displacements were all zero, the two unit systems would agree
    // and nothing would have been tested.
    EXPECT_NE(Split(ftLines[3])[0], Split(inLines[3])[0]);
    EXPECT_NE(Split(ftLines[3])[1], Format("%12.5g", 0.0)); // the slopes are not all zero
}

TEST_F(OffSeam, AFileThatCannotBeOpenedEndsTheRunWithStatusOne)
{
    OffSeamRun run(dir);
    // The folder does not exist, so the output file cannot be created in it.
    run.model.SetInputPath(dir.File("missing-folder/m.inp"));
    try {
        OffSeamDisplacements(run.model, FastKernels(), 1);
        FAIL() << "the run went on";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Status(), 1);
        EXPECT_EQ(e.Message(), "Error in Opening Off-Seam Displacement Output File - OSD1\n");
    }
    EXPECT_EQ(run.display.Count("SetPhaseText("), 0); // the plane was not started
}

TEST_F(OffSeam, NoPlanesWriteNoFile)
{
    OffSeamRun run(dir);
    // The plane elevations stay in the model; the count alone must keep the planes from being
    // calculated.
    run.model.m_numOffSeamPlanes = 0;
    OffSeamDisplacements(run.model, FastKernels(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.of1")));
    EXPECT_TRUE(run.display.calls.empty());
}

} // namespace

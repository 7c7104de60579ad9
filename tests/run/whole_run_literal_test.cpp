// A whole run with the fast seam solve and projections gives the result files
// of the same run with the literal kernels, to five significant digits.
#include "core/fatal_error.h"
#include "support/temp_dir.h"
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WholeRunLiteral, TwoSeamsSurfaceEffectsRemoteStrainsMatchTheLiteralKernels)
{
    const InpBuilder model = TwoSeamModel(30, 2);
    TempDir fastDir, literalDir;
    CModelDat fast;
    CModelDat literal;
    long fastSweeps = 0, literalSweeps = 0;
    try {
        fastSweeps = RunModelIn(fast, model.WriteTo(fastDir.File("two_seams.inp")));
        literalSweeps = RunModelIn(literal, model.WriteTo(literalDir.File("two_seams.inp")), LiteralKernels());
    } catch (const FatalError& e) {
        FAIL() << "the run failed: " << e.Message();
    }
    EXPECT_GT(fastSweeps, 0);
    EXPECT_EQ(fastSweeps, literalSweeps);

    const std::vector<std::string> names = ResultFileNames(fastDir.path().string());
    ASSERT_EQ(names, ResultFileNames(literalDir.path().string()));
    // Both steps' results and codes.
    ASSERT_GE(names.size(), 2u);
    for (const std::string& name : names)
        EXPECT_EQ(CompareResultFiles(fastDir.File(name), literalDir.File(name)), "") << name;
}

// The comparison itself: equal as printed, or one unit apart in the fifth
// significant digit; text must match exactly.
TEST(WholeRunLiteral, ResultFilesAgreeToOneUnitInTheFifthSignificantDigit)
{
    struct Case {
        std::string a, b;
        bool agree;
    };
    const std::vector<Case> cases = {
        {"1, 2.4449e+06, -32856", "1, 2.4449e+06, -32856", true},
        {"2.4449e+06", "2.445e+06", true},     // one unit apart
        {"2.4449e+06", "2.4451e+06", false},   // two units
        {"-0.001678", "-0.0016781", true},
        {"0.0024368", "0.0024371", false},
        {"99999", "1e+05", true},              // across a decade
        {"0", "1e-300", false},
        {"Seam Convergence", "Seam Convergenc", false},
        {"1, 2", "1, 2, 3", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string a = dir.Write("a.f1", c.a + "\n"), b = dir.Write("b.f1", c.b + "\n");
        EXPECT_EQ(CompareResultFiles(a, b).empty(), c.agree) << c.a << " | " << c.b;
    }
}

} // namespace

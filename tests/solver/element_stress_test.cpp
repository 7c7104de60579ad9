// The element stress laws at and around their break points, the mined-out
// rule with its roof-floor contact warning, and the material-code errors.
#include "seam_fixture.h"
#include "solver/element_stress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the stress a seam element gets from its strain, first one law at a time and then through
// ElementStress on a small grid. The table cases write five parameters into a material row and
// call one law through Evaluate, so a wrong branch shows without a grid. The grid tests set codes
// and displacements in a SeamFixture, whose notices record the warnings, and read the stresses
// back. Stress is both input and output there, because a mined-out element in contact builds on
// the value of the pass before.
enum class Law { StrainSoftening, ElasticPlastic, BilinearGob, StrainHardeningGob };

struct LawCase {
    const char* what;
    Law law;
    double p[5];
    double strain;
    double expected;
    bool exact; // the value must come out exactly, not within rounding
};

// The nearest double under a break point still belongs to the lower branch, so Below(0.03) runs
// the falling branch although its stress agrees with the residual 200 to within rounding.
double Below(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }

// The parameters must already be in row a of m_materialProps, since the laws read them from the
// model. StrainHardeningGob is reached through default, so a new enumerator without its own case
// would run that law.
double Evaluate(CModelDat& m, Law law, int a, double e)
{
    switch (law) {
    case Law::StrainSoftening: return StrainSofteningStress(m, a, e);
    case Law::ElasticPlastic: return ElasticPlasticStress(m, a, e);
    case Law::BilinearGob: return BilinearGobStress(m, a, e);
    default: return StrainHardeningGobStress(m, a, e);
    }
}

// Strain softening: peak 1000 at 0.01, residual 200 at 0.03.  Elastic-plastic:
// peak 1000 at 0.01, plastic modulus 5000.  Bi-linear gob: 100 at 0.1,
// hardening 2000, gob height factor 2.  Strain-hardening gob: moduli 200 and
// 5000, peak 3000, so b = 1.6 and the curve is 125 (exp(1.6 e / P3) - 1).
const LawCase kLawCases[] = {
    {"softening, rising branch", Law::StrainSoftening, {1000, 0.01, 200, 0.03, 0.25}, 0.005, 500, false},
    {"softening, negative strain", Law::StrainSoftening, {1000, 0.01, 200, 0.03, 0.25}, -0.001, -100, false},
    {"softening, just below peak", Law::StrainSoftening, {1000, 0.01, 200, 0.03, 0.25}, Below(0.01), 1000, false},
    {"softening, at peak", Law::StrainSoftening, {1000, 0.01, 200, 0.03, 0.25}, 0.01, 1000, true},
    {"softening, falling branch", Law::StrainSoftening, {1000, 0.01, 200, 0.03, 0.25}, 0.02, 600, false},
    {"softening, just below residual", Law::StrainSoftening, {1000, 0.01, 200, 0.03, 0.25}, Below(0.03), 200, false},
    {"softening, at residual", Law::StrainSoftening, {1000, 0.01, 200, 0.03, 0.25}, 0.03, 200, true},
    {"softening, beyond residual", Law::StrainSoftening, {1000, 0.01, 200, 0.03, 0.25}, 0.5, 200, true},
    {"elastic-plastic, elastic", Law::ElasticPlastic, {1000, 0.01, 5000, 0.3, 0}, 0.005, 500, false},
    {"elastic-plastic, at peak", Law::ElasticPlastic, {1000, 0.01, 5000, 0.3, 0}, 0.01, 1000, true},
    {"elastic-plastic, plastic", Law::ElasticPlastic, {1000, 0.01, 5000, 0.3, 0}, 0.02, 1050, false},
    {"bilinear gob, first branch", Law::BilinearGob, {100, 0.1, 2000, 2, 0.25}, 0.1, 50, false},
    {"bilinear gob, at break", Law::BilinearGob, {100, 0.1, 2000, 2, 0.25}, 0.2, 100, true},
    {"bilinear gob, hardening", Law::BilinearGob, {100, 0.1, 2000, 2, 0.25}, 0.4, 300, false},
    {"bilinear gob, factor 1 at half strain", Law::BilinearGob, {100, 0.1, 2000, 1, 0.25}, 0.2, 300, false},
    {"hardening gob, zero strain", Law::StrainHardeningGob, {200, 5000, 3000, 1, 0.25}, 0.0, 0, true},
    {"hardening gob, peak stress", Law::StrainHardeningGob, {200, 5000, 3000, 1, 0.25}, std::log(25.0) / 1.6, 3000,
     false},
    {"hardening gob, factor 2 at twice the strain", Law::StrainHardeningGob, {200, 5000, 3000, 2, 0.25},
     2 * std::log(25.0) / 1.6, 3000, false},
};

TEST(StressLaws, BreakPointsAndBranches)
{
    for (const LawCase& c : kLawCases) {
        SCOPED_TRACE(c.what);
        CModelDat m;
        for (int n = 0; n < 5; ++n) m.m_materialProps[7][n] = c.p[n];
        const double s = Evaluate(m, c.law, 7, c.strain);
        // An exact case checks that the limit value itself comes back, such as 1000 at strain
        // 0.01. The others allow a relative 1e-9, with an absolute floor of 1e-9 for stresses
        // below 1.
        if (c.exact) EXPECT_EQ(s, c.expected);
        else EXPECT_NEAR(s, c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected)));
    }
}

TEST(StressLaws, StrainHardeningGobSlopeAtZeroIsInitialModulus)
{
    CModelDat m;
    const double p[5] = {200, 5000, 3000, 1, 0.25};
    for (int n = 0; n < 5; ++n) m.m_materialProps[0][n] = p[n];
    const double de = 1e-7;
    // The curve 125 (exp(1.6 e) - 1) starts with slope 125 x 1.6 = 200. The one-sided quotient is
    // high by about 200 x 1.6 x 1e-7 / 2 = 1.6e-5, well inside the tolerance.
    EXPECT_NEAR(StrainHardeningGobStress(m, 0, de) / de, 200.0, 1e-3);
    // Slope P1 where the stress reaches P2.
    const double e = std::log(25.0) / 1.6;
    // At this strain exp(1.6 e) is 25, so the stress is 125 x 24 = 3000 and the slope 200 x 25 =
    // 5000.
    const double slope = (StrainHardeningGobStress(m, 0, e + de) - StrainHardeningGobStress(m, 0, e - de)) / (2 * de);
    EXPECT_NEAR(slope, 5000.0, 1e-2);
}

TEST(ElementStress, LawOfEveryTypeOnTheGrid)
{
    SeamFixture f(6, 1);
    f.SetMaterial('A', 1, 2e6);
    f.SetMaterial('B', 2, 1000, 0.01, 200, 0.03, 0.25);
    f.SetMaterial('C', 3, 1000, 0.01, 5000);
    f.SetMaterial('D', 4, 100, 0.1, 2000, 2);
    f.SetMaterial('a', 5, 200, 5000, 3000, 1);
    f.SetMaterial('z', 6, 1000, 0, 2);
    const char code[] = {'A', 'B', 'C', 'D', 'a', 'z'};
    const double strain[] = {0.01, 0.02, 0.02, 0.4, 0.0, 0.1};
    // Worked values: type 1 gives 2e6 x 0.01 = 20000, type 3 gives 1000 + 5000 x (0.02 - 0.01) =
    // 1050, and type 4 gives 100 + 2000 x (0.4 / 2 - 0.1) = 300.
    const double expected[] = {20000, 600, 1050, 300, 0, 50};
    for (int i = 1; i <= 6; ++i) {
        f.codes[i][1] = code[i - 1];
        f.disp[i][1] = strain[i - 1] * f.thickness;
    }
    ElementStress(f.m, f.m, f.m, f.m, *f.m.m_pNotices, f.disp, f.stress, f.codes, f.thickness);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(f.stress[i][1], expected[i - 1], 1e-9 * expected[0]) << "element " << i;
    EXPECT_TRUE(f.notices.console.empty());
}

TEST(ElementStress, MinedOutRuleAndRoofFloorContact)
{
    SeamFixture f(2, 1);
    f.codes[1][1] = '1';
    f.codes[2][1] = '1';
    f.disp[1][1] = f.thickness;       // strain exactly 1: no contact
    f.disp[2][1] = 1.5 * f.thickness; // strain 1.5, previous stress 0
    // A stale value on the element without contact shows that the rule writes 0 and does not just
    // skip the element.
    f.stress[1][1] = 123.0;
    ElementStress(f.m, f.m, f.m, f.m, *f.m.m_pNotices, f.disp, f.stress, f.codes, f.thickness);
    EXPECT_EQ(f.stress[1][1], 0.0);
    // The first pass reaches only a tenth of the final stress, 0.5 of the modulus, which is the
    // strain beyond 1. The array must be kept between passes for the stress to build up to that
    // value.
    EXPECT_NEAR(f.stress[2][1], 0.05 * f.m.m_elasticModulus, 1e-6);
    EXPECT_EQ(f.notices.console,
              "Material Strain Greater Than 1 in Element Stress Routine - ES1a\n"
              "i = 2, j = 1, integer code = 53\n");
    EXPECT_EQ(f.m.m_es1aCount, 1);
    for (int n = 0; n < 400; ++n)
        ElementStress(f.m, f.m, f.m, f.m, *f.m.m_pNotices, f.disp, f.stress, f.codes, f.thickness);
    EXPECT_NEAR(f.stress[2][1], 0.5 * f.m.m_elasticModulus, 1e-6 * f.m.m_elasticModulus);
    EXPECT_EQ(f.m.m_es1aCount, 401);
}

struct CodeErrorCase {
    const char* what;
    char code;
    int type; // of material 'C' (index 2)
    int status;
    const char* message;
    const char* location;
    bool conversionBox;
};

// '0' converts to 52 and 'C' to 2, while '~' and '#' keep their character values 126 and 35. A
// message box is expected just for the characters that have no conversion.
const CodeErrorCase kCodeErrors[] = {
    {"code '0'", '0', 1, 1, "Material Code Out of Range in Element Stress Routine - ES1",
     "i = 3, j = 2, integer code = 52\n", false},
    {"not a code character, above the codes", '~', 1, 2, "Material Code Out of Range in Element Stress Routine - ES2",
     "i = 3, j = 2, integer code = 126\n", true},
    // '#' converts to 35, which is read as material index 35: undefined here.
    {"not a code character, within the indices", '#', 1, 5, "Material Code Out of Range in Element Stress Routine - ES5",
     "i = 3, j = 2, integer code = 35\n", true},
    {"negative character value", static_cast<char>(-56), 1, 2,
     "Material Code Out of Range in Element Stress Routine - ES2", "i = 3, j = 2, integer code = -56\n", true},
    {"material type 7", 'C', 7, 5, "Material Code Out of Range in Element Stress Routine - ES5",
     "i = 3, j = 2, integer code = 2\n", false},
};

TEST(ElementStress, CodeErrorsStopTheWalkWithTheirStatus)
{
    for (const CodeErrorCase& c : kCodeErrors) {
        for (bool throughSolve : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (throughSolve ? " (seam solve)" : " (element stress)"));
            SeamFixture f(4, 3);
            f.SetMaterial('C', c.type, 1e9);
            f.codes[3][2] = c.code;
            // -1 marks elements the walk has not reached, since a finished one reads 0 here.
            f.stress.Fill(-1.0);
            try {
                if (throughSolve) f.Solve();
                else ElementStress(f.m, f.m, f.m, f.m, *f.m.m_pNotices, f.disp, f.stress, f.codes, f.thickness);
                ADD_FAILURE() << "no error";
            } catch (const FatalError& e) {
                EXPECT_EQ(e.Status(), c.status);
                EXPECT_EQ(e.Message(), c.message);
                // The exception carries the location only for status 2, while the console shows it
                // in each case.
                EXPECT_EQ(e.Detail(), c.status == 2 ? c.location : "");
            }
            EXPECT_EQ(f.notices.console, std::string(c.message) + "\n" + c.location);
            EXPECT_EQ(f.notices.boxes.size(), c.conversionBox ? 1u : 0u);
            // The walk stopped at (3, 2): elements before it are done, later ones untouched.
            EXPECT_EQ(f.stress[3][1], 0.0);
            // (3, 3) comes next in the same column and (4, 1) opens the following one, so the two
            // checks fix the order as j inside i.
            EXPECT_EQ(f.stress[3][3], -1.0);
            EXPECT_EQ(f.stress[4][1], -1.0);
        }
    }
}

} // namespace

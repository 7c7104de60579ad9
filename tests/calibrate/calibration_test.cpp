// The calibration: its two measures on hand-made stress rows, the abutment
// rules, the in-place edit of a description, and the recovery of a lamination
// thickness and gob stiffness that a section was run with.
#include "build/description.h"
#include "calibrate/calibrate.h"
#include "calibrate/description_edit.h"
#include "core/fatal_error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>

namespace {

using namespace tavisk::calibrate;

TEST(AbutmentMeasures, ExtentIsWhereNinetyPercentOfTheExcessLoadIsReached)
{
    const double s0 = 1000, a = 100;
    struct Case {
        const char* what;
        std::vector<double> coal;
        double width, extent; // extent by hand: the cumulative excess reaches 0.9 x total
    } cases[] = {
        // Excess 4a, 3a, 2a, a, 0: total 10a; 9a is reached at the end of element 3.
        {"decaying", {s0 + 4 * a, s0 + 3 * a, s0 + 2 * a, s0 + a, s0}, 1.0, 3.0},
        // Elements 2 m wide: the same row, twice the distance.
        {"wider elements", {s0 + 4 * a, s0 + 3 * a, s0 + 2 * a, s0 + a, s0}, 2.0, 6.0},
        // A yielded rib below the in-situ stress: total 9a, target 8.1a; the
        // cumulative is -a, 4a, then 4.1a of element 3's 5a: 2 + 0.82.
        {"yielded rib", {s0 - a, s0 + 5 * a, s0 + 5 * a, s0}, 1.0, 2.82},
        // One loaded element: 90 % of it lies within 0.9 of its width.
        {"single element", {s0 + a, s0, s0}, 1.0, 0.9},
    };
    for (const Case& c : cases) {
        const AbutmentMeasures m = MeasureAbutment({s0}, c.coal, c.width, s0);
        EXPECT_NEAR(m.extent, c.extent, 1e-12) << c.what;
        double excess = 0;
        for (double s : c.coal) excess += (s - s0) * c.width;
        EXPECT_NEAR(m.abutmentLoad, excess, 1e-9) << c.what;
    }
}

TEST(AbutmentMeasures, GobShareAndRowsWithoutAnAbutment)
{
    const AbutmentMeasures m = MeasureAbutment({500, 1000, 250}, {1500, 1000}, 10, 1000);
    EXPECT_DOUBLE_EQ(m.gobShare, 1750.0 / 3000.0);
    EXPECT_DOUBLE_EQ(m.gobLoad, 17500.0);
    EXPECT_DOUBLE_EQ(m.peakStress, 1500);
    // No excess load on the coal, or no coal or gob at all: nothing to measure.
    EXPECT_THROW(MeasureAbutment({500}, {900, 1000}, 10, 1000), FatalError);
    EXPECT_THROW(MeasureAbutment({500}, {}, 10, 1000), FatalError);
    EXPECT_THROW(MeasureAbutment({}, {1500}, 10, 1000), FatalError);
}

TEST(AbutmentRules, AbutmentAngleSplitsTheCoverLoad)
{
    const double beta = 21, t = std::tan(beta * std::numbers::pi / 180);
    // Supercritical: the coal takes the triangle H x H tan(beta) / 2 of the
    // half panel's H x W / 2; the gob the rest.
    EXPECT_TRUE(Supercritical(1000, 1000, beta));
    EXPECT_NEAR(GobLoadShareRule(1000, 1000, beta), 1 - (1000.0 * 1000 * t / 2) / (1000.0 * 500), 1e-12);
    // Subcritical: the gob carries the triangle under the two angle lines, W^2 / (8 tan beta) per side.
    EXPECT_FALSE(Supercritical(1000, 400, beta));
    EXPECT_NEAR(GobLoadShareRule(1000, 400, beta), 400.0 * 400 / (8 * t) / (1000.0 * 200), 1e-12);
    // The two formulas meet at the critical width, where the gob takes half.
    const double critical = 2 * 1000 * t;
    EXPECT_NEAR(GobLoadShareRule(1000, critical * (1 + 1e-12), beta), 0.5, 1e-9);
    EXPECT_NEAR(GobLoadShareRule(1000, critical * (1 - 1e-12), beta), 0.5, 1e-9);
    // 5 sqrt(H) ft, also for a depth in metres.
    EXPECT_NEAR(EmpiricalExtentFeet(400), 100, 1e-12);
    EXPECT_NEAR(FeetPerUnit("m") * 0.3048, 1, 1e-15);
    EXPECT_NEAR(FeetPerUnit("in"), 1.0 / 12, 1e-15);
}

// ---- editing a description in place ----

const char* kEditable = R"(# A description with comments that must survive.
title = "edit"   # the title
[rock]
lamination = 40          # calibrated later
modulus = "3 GPa"  # own unit
[[material]]
name = "gob"
peak_stress = 1_500.0
)";

TEST(DescriptionEdit, ChangesOnlyTheValuesTextsKeepingUnitsAndComments)
{
    const std::string out =
        EditValues(kEditable, "e.toml",
                   {{{"rock", "lamination"}, 2.5}, {{"rock", "modulus"}, 0.5}, {{"material", "0", "peak_stress"}, 1.234567}});
    std::istringstream before(kEditable), after(out);
    std::vector<std::string> changed;
    for (std::string a, b; std::getline(before, a) && std::getline(after, b);)
        if (a != b) changed.push_back(b);
    const std::vector<std::string> expected = {"lamination = 100          # calibrated later",
                                               "modulus = \"1.5 GPa\"  # own unit", "peak_stress = 1852"};
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(kEditable, kEditable + std::strlen(kEditable), '\n'));
}

TEST(DescriptionEdit, RefusesMissingAndNonNumericValues)
{
    for (const std::vector<std::string>& path : std::vector<std::vector<std::string>>{
             {"rock", "poissons_ratio"}, {"material", "3", "peak_stress"}, {"title"}}) {
        try {
            EditValues(kEditable, "e.toml", {{path, 2}});
            ADD_FAILURE() << path.back();
        } catch (const FatalError& e) {
            EXPECT_NE(e.Message().find("e.toml: key "), std::string::npos) << e.Message();
        }
    }
}

// ---- the calibration on the engine ----

// A 7 ft seam at 1000 ft with an elastic-plastic coal and a strain-hardening
// gob; LAMINATION and the gob's scale are filled in.
std::string SectionText(double lamination, double gobScale)
{
    std::ostringstream t;
    t << "title = \"section\"\n[units]\nlength = \"ft\"\nstress = \"psi\"\n"
      << "[rock]\npoissons_ratio = 0.25\nmodulus = 3e6\nlamination = " << lamination << "\nstress_gradient = 1.1\n"
      << "[[material]]\nname = \"coal\"\nlaw = \"elastic plastic coal\"\npeak_stress = 5000\npeak_strain = 0.0166667\n"
      << "plastic_modulus = 0\npoissons_ratio = 0.3\n"
      << "[[material]]\nname = \"gob\"\nlaw = \"strain hardening gob\"\n"
      << "initial_modulus_at_zero_stress = " << 500 * gobScale << "\nfinal_modulus_at_peak_stress = " << 50000 * gobScale
      << "\npeak_stress = " << 5000 * gobScale << "\ngob_height_factor = 1\npoissons_ratio = 0.25\n"
      << "[grid]\nelement = 10\nsize = [10, 10]\n[[seam]]\nname = \"s\"\ndepth = 1000\nthickness = 7\nfill = \"coal\"\n"
      << "[[step]]\n[[step.change]]\nrectangle = { x = [0, 50], y = [0, 50] }\n";
    return t.str();
}

TEST(Calibration, RecoversTheLaminationAndGobStiffnessASectionWasRunWith)
{
    TempDir dir;
    const double trueLamination = 120, trueScale = 3;
    CalibrationRequest request;
    request.section = {1000, 7, 1000, "", "", 10};
    // The measures of a section run with the true values.
    const auto truth = tavisk::build::ReadDescription(dir.Write("truth.toml", SectionText(trueLamination, trueScale)));
    const Section layout = PlanSection(truth, request.section, 158 * 12);
    const SectionRun measured = RunSection(layout, trueLamination * 12, 1.0, dir.path().string());

    // Calibrated from a description three times off in both, to those measures.
    request.extent = measured.measures.extent / 12;
    request.gobShare = measured.measures.gobShare;
    request.tolerance = 0.005;
    const auto start = tavisk::build::ReadDescription(dir.Write("start.toml", SectionText(trueLamination / 3, 1)));
    std::vector<std::string> log;
    const CalibrationResult r = Calibrate(start, request, [&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(r.converged) << r.why;
    EXPECT_NEAR(r.best.lamination / 12 / trueLamination, 1, 0.05);
    EXPECT_NEAR(r.best.gobFactor / trueScale, 1, 0.05);
    EXPECT_EQ(static_cast<int>(log.size()), r.runs);
    EXPECT_NE(log.back().find("lamination"), std::string::npos);

    // Sensitivity: the extent follows the lamination (about as its square
    // root) and hardly the gob; the gob load follows the gob's stiffness.
    ASSERT_EQ(r.sensitivity.size(), 4u);
    auto change = [&](int k, bool extent) {
        const AbutmentMeasures& m = r.sensitivity[static_cast<std::size_t>(k)].run.measures;
        return extent ? m.extent / r.best.measures.extent - 1 : m.gobShare / r.best.measures.gobShare - 1;
    };
    EXPECT_GT(change(0, true), 0.02);
    EXPECT_LT(change(1, true), -0.02);
    EXPECT_LT(std::fabs(change(2, true)), change(0, true) / 2);
    EXPECT_GT(change(2, false), 0.01);
    EXPECT_LT(change(3, false), -0.01);
    EXPECT_NE(CalibrationReport(r).find("Sensitivity"), std::string::npos);
}

TEST(Calibration, ASearchOutOfRunsReportsTheBestValuesAndWhy)
{
    TempDir dir;
    CalibrationRequest request;
    request.section = {1000, 7, 1000, "", "", 10};
    request.maxRuns = 3;
    const auto d = tavisk::build::ReadDescription(dir.Write("m.toml", SectionText(10, 1)));
    const CalibrationResult r = Calibrate(d, request, nullptr);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.runs, 3);
    EXPECT_NE(r.why.find("all 3 runs"), std::string::npos) << r.why;
    EXPECT_TRUE(r.sensitivity.empty());
    const std::string report = CalibrationReport(r);
    EXPECT_NE(report.find("NOT CONVERGED after 3 runs"), std::string::npos) << report;
    // The best of the runs is the one reported.
    EXPECT_GT(r.best.lamination, 0);
}

} // namespace

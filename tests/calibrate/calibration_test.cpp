// The calibration: its two measures on hand-made stress rows, the abutment
// rules, the in-place edit of a description, and the recovery of a lamination
// thickness and gob stiffness that a section was run with.
#include "build/build_model.h"
#include "build/description.h"
#include "build/model_edges.h"
#include "build/write_model.h"
#include "calibrate/calibrate.h"
#include "calibrate/description_edit.h"
#include "calibrate/plausible_ranges.h"
#include "core/fatal_error.h"
#include "core/model_dat.h"
#include "results/result_file.h"
#include "support/temp_dir.h"
#include "support/whole_run.h"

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


// ---- plausible ranges ----

TEST(PlausibleRanges, GobModulusFromRockStrengthAndBulkingAndTheLaminationScaling)
{
    constexpr double kPsiPerMPa = 145.0377;
    struct Case {
        double strength, bulking, modulusPsi; // E0 = 10.39 sigma_c^1.042 / b^7.7 MPa, by hand
    } cases[] = {
        {290, 1.3, 73000}, // the implausible calibration: rock of 290 MPa at b = 1.3
        {5, 1.3, 1069},    // the range's ends at b = 1.3
        {150, 1.3, 37000},
        {50, 1.5, 10.39 * std::pow(50, 1.042) / std::pow(1.5, 7.7) * kPsiPerMPa},
    };
    for (const Case& c : cases) {
        const double e0 = GobModulusEstimateMPa(c.strength, c.bulking);
        EXPECT_NEAR(e0 * kPsiPerMPa / c.modulusPsi, 1, 0.01) << c.strength << " MPa, b = " << c.bulking;
        EXPECT_NEAR(RockStrengthForGobModulusMPa(e0, c.bulking), c.strength, 1e-9 * c.strength);
    }
    // 10..200 ft at E / E_coal = 10 and 7 ft; twice the ratio and twice the
    // seam need a quarter of the lamination for the same abutment.
    const Range same = LaminationRangeFeet(10, 7), stiffer = LaminationRangeFeet(20, 14);
    EXPECT_DOUBLE_EQ(same.low, 10);
    EXPECT_DOUBLE_EQ(same.high, 200);
    EXPECT_DOUBLE_EQ(stiffer.low, 2.5);
    EXPECT_DOUBLE_EQ(stiffer.high, 50);
}

// The report's checks of the gob, on a section whose stresses are set by hand
// (no run): 10 ft elements, in-situ stress 1100 psi, a 7 ft seam at 1000 ft.
TEST(CalibrationReport, ChecksTheGobsClosureCentreStressAndReachOfTheCoverStress)
{
    TempDir dir;
    const auto d = tavisk::build::ReadDescription(dir.Write("m.toml", SectionText(100, 1)));
    CalibrationResult r;
    r.section = PlanSection(d, {1000, 7, 1000, "", "", 10}, 158 * 12);
    r.targetExtent = 158 * 12;
    r.targetGobShare = 0.6;
    r.ranges = SearchRangesOf(r.section);
    r.tolerance = 0.02;
    r.converged = true;
    r.best.lamination = 100 * 12;
    r.best.gobFactor = 1;
    r.best.coalStress = std::vector<double>(80, 1100);
    // Gob from the centre line: the cover stress over the inner 20 elements,
    // then falling by 50 psi per element to the rib.  From the rib (centre
    // 5 ft) the stress is 650, 700, ...; 1100 is first reached at element
    // 10 from the rib, whose centre lies 95 ft from it, 1050 one element
    // earlier: the crossing is 95 - 10 x (1100 - 1100) / 50 = 95 ft.
    r.best.gobStress.assign(30, 1100);
    for (int k = 0; k < 10; ++k) r.best.gobStress[static_cast<std::size_t>(29 - k)] = 650 + 50 * k;
    r.best.centreClosure = 2.1 * 12; // 30 % of the seam
    const std::string report = CalibrationReport(r);
    EXPECT_NE(report.find("gob closure at centre   2.1 ft, 30 % of the 7 ft seam"), std::string::npos) << report;
    EXPECT_NE(report.find("gob stress at centre    1100 psi, 100 % of the cover stress 1100 psi"), std::string::npos)
        << report;
    EXPECT_NE(report.find("gob at cover stress     95 ft from the rib = 0.095 H (published: about 0.3 H)"),
              std::string::npos)
        << report;
    // A gob that never reaches the cover stress, closed beyond the seam.
    r.best.gobStress.assign(30, 900);
    r.best.centreClosure = 7.5 * 12;
    const std::string soft = CalibrationReport(r);
    EXPECT_NE(soft.find("not within the half panel (300 ft = 0.3 H"), std::string::npos) << soft;
    EXPECT_NE(soft.find("IMPLAUSIBLE"), std::string::npos) << soft;
    EXPECT_NE(soft.find("81.8 % of the cover stress 1100 psi: a supercritical panel's gob carries about the cover "
                        "stress at its centre"),
              std::string::npos)
        << soft;
    // The ranges: a modulus ratio of 10 in a 7 ft seam keeps 10..200 ft.
    EXPECT_NE(report.find("lamination              10 to 200 ft"), std::string::npos) << report;
}

TEST(Calibration, AFitThatWantsAnImplausibleLaminationEndsOnTheBoundAndSaysWhy)
{
    // An elastic-plastic coal that does not yield under the abutment (peak
    // 5000 psi): only a lamination of hundreds of feet would spread it to
    // 5 sqrt(1000) = 158 ft, beyond the plausible 10..200 ft.
    TempDir dir;
    CalibrationRequest request;
    request.section = {1000, 7, 1000, "", "", 10};
    request.maxRuns = 15;
    const auto d = tavisk::build::ReadDescription(dir.Write("m.toml", SectionText(50, 1)));
    const CalibrationResult r = Calibrate(d, request, nullptr);
    ASSERT_FALSE(r.converged);
    ASSERT_EQ(r.bounds.size(), 1u) << r.why;
    EXPECT_EQ(r.bounds[0].parameter, 0);
    EXPECT_NEAR(r.best.lamination / 12, 200, 0.05);
    EXPECT_GT(std::exp(r.bounds[0].wanted) / 12, 200);
    for (const char* part : {"the best fit lies on a bound of the plausible lamination", "the fit wanted a lamination of about",
                             "outside the plausible 10 to 200 ft", "look at the coal's post-peak choice"})
        EXPECT_NE(r.why.find(part), std::string::npos) << part << "\n" << r.why;
    EXPECT_NE(CalibrationReport(r).find("NOT CONVERGED"), std::string::npos) << CalibrationReport(r);
}

TEST(Calibration, AFitThatWantsAnImplausiblyStiffGobEndsOnItsBoundAndNamesTheRockStrength)
{
    // The same coal with the target extent given (90 ft, within reach of a
    // plausible lamination) and a gob of bulking factor 1.3 from field data:
    // a gob carrying 90 % of the cover load over the panel needs a gob
    // stiffer than caved rock of 150 MPa (E0 = 37 000 psi at b = 1.3).
    TempDir dir;
    std::string text = SectionText(50, 1);
    const std::size_t gob = text.find("[[material]]\nname = \"gob\"");
    text.replace(gob, text.find("[grid]") - gob,
                 "[[gob]]\nname = \"gob\"\nbulking_factor = 1.3\ninitial_modulus = 3000\ndepth = 1000\n");
    CalibrationRequest request;
    request.section = {1000, 7, 1000, "", "", 10};
    request.extent = 90;
    request.gobShare = 0.9;
    request.maxRuns = 20;
    const CalibrationResult r = Calibrate(tavisk::build::ReadDescription(dir.Write("m.toml", text)), request, nullptr);
    ASSERT_FALSE(r.converged);
    ASSERT_EQ(r.bounds.size(), 1u) << r.why;
    EXPECT_EQ(r.bounds[0].parameter, 1);
    EXPECT_NEAR(r.best.gobFactor * 3000, 37002, 5);
    for (const char* part : {"the best fit lies on a bound of the plausible gob: the fit wanted a gob initial modulus E0 "
                             "of about",
                             "MPa at bulking factor 1.3), outside the plausible 1070 to 37000 psi (rock strengths 5 to "
                             "150 MPa); look at the gob's bulking factor"})
        EXPECT_NE(r.why.find(part), std::string::npos) << part << "\n" << r.why;
}

// ---- the edge of a model, on a real run ----

// A zero-convergence edge lowers the coal's stress near it by r^i of the
// cover stress (element i from the edge): the builder's decay, against the
// engine.  30 x 10 elements of 10 ft, symmetry on every edge but the west
// one, a 1000 ft deep 7 ft seam of coal that stays elastic (300 000 psi) under
// a 31.46 ft lamination, and a small opening at the far (east) end.
TEST(ModelEdges, TheEdgesEffectOnARealRunFollowsTheDecayTheBuilderComputes)
{
    TempDir dir;
    std::string text = SectionText(31.46, 1);
    text.replace(text.find("size = [10, 10]"), 15, "size = [30, 10]\nsymmetry = [\"north\", \"east\", \"south\"]");
    text.replace(text.find("x = [0, 50], y = [0, 50]"), 24, "x = [290, 300], y = [0, 100]");
    const auto description = tavisk::build::ReadDescription(dir.Write("edge.toml", text));
    const std::string input = (dir.path() / "edge.inp").string();
    tavisk::build::WriteBuiltModel(tavisk::build::BuildModel(description), input);
    CModelDat model;
    RunModelIn(model, input);
    const ResultFile file = ResultFile::Open((dir.path() / "edge.f1").string());
    const ResultStep step = file.ReadStep(1);
    const int column = file.FindColumn("stress");
    const double sigma0 = 1100, r = tavisk::build::EdgeDecay(description, 0);
    EXPECT_NEAR(r, 0.58, 0.005); // 461 psi of 1100 at the edge element
    for (int i = 1; i <= 10; ++i) {
        const double stress = step.Value(column, i, 5);
        EXPECT_NEAR(stress, sigma0 * (1 - std::pow(r, i)), 0.005 * sigma0) << "element " << i;
        EXPECT_NEAR(tavisk::build::EdgeEffectAt(description, 0, (i - 0.5) * 120), std::pow(r, i), 1e-12);
    }
    // Beyond the 2 % distance the run's stress is within 2 % of the cover.
    const double twoPercent = tavisk::build::EdgeEffectDistance(description, 0) / 120; // in elements
    for (int i = 1; i <= 20; ++i) {
        const double centre = i - 0.5, effect = 1 - step.Value(column, i, 5) / sigma0;
        if (centre >= twoPercent + 0.5) {
            EXPECT_LT(effect, 0.02) << "element " << i;
        }
        if (centre <= twoPercent - 0.5) {
            EXPECT_GT(effect, 0.02) << "element " << i;
        }
    }
}

} // namespace

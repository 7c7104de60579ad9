// Materials from field data: graded coal rings from the rib-to-core gradient,
// gob laws fitted to the hyperbolic gob curve, and the refusals of field
// values no rule can use.
#include "build_fixture.h"

#include "build/field_data.h"
#include "core/material_laws.h"

#include <cmath>

using namespace buildtest;
using tavisk::build::BuiltModel;

namespace {

std::string WithCoal(const std::string& coal, const std::string& steps)
{
    return Replace(Replace(Description(steps), "[grid]", coal + "[grid]"), "fill = \"coal\"", "fill = \"field\"");
}

const tavisk::build::Material& Named(const BuiltModel& b, const std::string& name)
{
    for (const auto& m : b.description.materials)
        if (m.name == name) return m;
    throw std::runtime_error("no material " + name);
}

TEST(FieldCoal, RingsOfAKnownPillarFollowTheGradient)
{
    TempDir dir;
    const BuiltModel b = Build(dir, WithCoal(kFieldCoal, kFieldPillar));
    // By hand, sigma(x) = 6 (0.64 + 2.16 x / 2) MPa averaged over each
    // element: the bands [0, 1] and [1, 2] m, the core (rings capped at 2)
    // the band [2, 3]; a diagonal element the mean of sigma(min(x, y)) over
    // its square, x weighted by 2 (x1 - x): 6.0 for the corner, 12.48 for
    // ring 2.  Only elements reaching into the skin x < h/6 soften, to the
    // mean of (0.2 + 0.8 x / (h/6)) sigma(x) (integrated separately):
    // 6.472 for ring 1 and 4.92978 for the corner; the rest keep their peak.
    struct Expect {
        const char* name;
        int type;
        double peakMPa, residualMPa;
    } expect[] = {{"field ring 1", 2, 7.08, 6.472},
                  {"field corner", 2, 6.0, 4.929777777777778},
                  {"field ring 2", 3, 13.56, 0},
                  {"field ring 2 diagonal", 3, 12.48, 0},
                  {"field", 3, 20.04, 0}};
    for (const Expect& e : expect) {
        SCOPED_TRACE(e.name);
        const auto& m = Named(b, e.name);
        EXPECT_EQ(m.type, e.type);
        EXPECT_NEAR(m.values[0], e.peakMPa * 1e6, 1e-3);
        EXPECT_NEAR(m.values[1], e.peakMPa / 2000, 1e-12); // peak strain: peak / modulus
        if (e.type == 2) {
            EXPECT_NEAR(m.values[2], e.residualMPa * 1e6, 1e-3);
            EXPECT_NEAR(m.values[3], 3 * e.peakMPa / 2000, 1e-12);
        } else {
            EXPECT_EQ(m.values[2], 0); // keeps its strength
        }
    }
    // Codes: A-C the fixture's materials, D core, E ring 1, F ring 2, G corner, H ring-2 diagonal.
    EXPECT_EQ(Map(b), "1111111111\n" "1111111111\n" "11GEEEEG11\n" "11EHFFHE11\n" "11EFDDFE11\n"
                      "11EFDDFE11\n" "11EHFFHE11\n" "11GEEEEG11\n" "1111111111\n" "1111111111\n");
    EXPECT_NE(b.summary.find("materials used: 8 of 52"), std::string::npos) << b.summary;
}

// Without a cap the rings run until a ring starts beyond the core limit
// (by default the gradient at four seam heights).  Elastic-plastic coal
// takes the plastic modulus in every ring, and in the core unless
// core_plastic_modulus is given.
TEST(FieldCoal, RingsRunToTheCoreLimit)
{
    struct Case {
        const char* extra;
        int rings;
        double coreMPa, plastic, ring2Slope, coreSlope;
    } cases[] = {
        {"", 8, 6 * (0.64 + 2.16 * 4), 50, 50, 50},           // ring 8 starts at 7 m, short of 8 m
        {"core_limit = 20\n", 3, 20, 50, 50, 50},             // 20 MPa at x = 2.49 m
        {"core_plastic_modulus = 5\n", 8, 6 * (0.64 + 2.16 * 4), 0, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        std::string coal = Replace(kFieldCoal, "rings = 2\n", c.extra);
        coal = Replace(coal, "post_peak = \"strain-softening\"\nresidual = 0.2\nresidual_strain_ratio = 3\n",
                       "post_peak = \"elastic-plastic\"\nplastic_modulus = " + std::to_string(c.plastic) + "\n");
        TempDir dir;
        const BuiltModel b = Build(dir, WithCoal(coal, kFieldPillar));
        // core, the rings and their diagonals (ring 1's is the corner)
        EXPECT_EQ(b.description.materials.size(), 3u + 1u + 2u * static_cast<std::size_t>(c.rings));
        const auto& core = Named(b, "field");
        EXPECT_EQ(core.type, 3);
        EXPECT_NEAR(core.values[0], c.coreMPa * 1e6, 1e-3);
        EXPECT_NEAR(core.values[2], c.coreSlope * 1e6, 1e-6);
        EXPECT_NEAR(Named(b, "field ring 1").values[2], c.plastic * 1e6, 1e-6);
        EXPECT_NEAR(Named(b, "field ring 2").values[2], c.ring2Slope * 1e6, 1e-6);
        EXPECT_NO_THROW(Named(b, "field ring " + std::to_string(c.rings)));
        EXPECT_THROW(Named(b, "field ring " + std::to_string(c.rings + 1)), std::runtime_error);
    }
}

// The engine's law of a fitted gob at the seam strain of each sample point
// (gob strain times b / (b - 1)) against the hyperbolic curve there.
double WorstError(const BuiltModel& b, const std::string& name, double e0, double bulking, double cover)
{
    const auto& m = Named(b, name);
    const double em = (bulking - 1) / bulking;
    const double coverStrain = cover * em / (e0 * em + cover); // the curve solved for the strain
    double worst = 0;
    for (int k = 1; k <= tavisk::build::kGobSamples; ++k) {
        const double eps = coverStrain * k / tavisk::build::kGobSamples;
        const double curve = e0 * eps / (1 - eps / em);
        const double law = tavisk::laws::LawOfType(m.type)->stress(m.values.data(), eps / em);
        worst = std::max(worst, std::abs(law / curve - 1));
    }
    return worst;
}

std::string Gob(const std::string& law, const std::string& modulus, const std::string& more = "")
{
    return "[[gob]]\nname = \"caved\"\nlaw = \"" + law + "\"\nbulking_factor = 1.25\n" + modulus + "\ndepth = 400\n" + more;
}

TEST(FieldGob, FittedLawsFollowTheCurveAtTheSamplePoints)
{
    // Cover stress 400 m x 0.025 MPa/m = 10 MPa, eps_m = 0.2.
    struct Case {
        const char* law;
        int type;
        const char* more;
        double within;
    } cases[] = {{"strain-hardening", 5, "", 0.05}, {"bilinear", 4, "max_fit_error = 0.15\n", 0.15}, {"linear", 6, "max_fit_error = 0.5\n", 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.law);
        TempDir dir;
        const BuiltModel b = Build(dir, Replace(OneChange("rectangle = { x = [0, 2], y = [0, 2] }"), "[grid]",
                                                Gob(c.law, "initial_modulus = 40", c.more) + "[grid]"));
        EXPECT_EQ(Named(b, "caved").type, c.type);
        const double worst = WorstError(b, "caved", 40e6, 1.25, 10e6);
        EXPECT_LT(worst, c.within);
        // The summary reports this same error.
        char text[64];
        std::snprintf(text, sizeof text, "max relative stress error %.2f %%", 100 * worst);
        EXPECT_NE(b.summary.find(text), std::string::npos) << b.summary;
    }
}

// The final modulus (the tangent at the cover stress) names the same curve as
// the E0 it was worked out from: (E0 em + s)^2 / (E0 em^2) with E0 = 40 MPa,
// em = 0.2, s = 10 MPa is 202.5 MPa.
TEST(FieldGob, FinalModulusGivesTheSameCurve)
{
    TempDir dir;
    const std::string a = Replace(OneChange("rectangle = { x = [0, 2], y = [0, 2] }"), "[grid]",
                                  Gob("strain-hardening", "initial_modulus = 40") + "[grid]");
    const std::string f = Replace(OneChange("rectangle = { x = [0, 2], y = [0, 2] }"), "[grid]",
                                  Gob("strain-hardening", "final_modulus = 202.5") + "[grid]");
    const auto byE0 = Named(Build(dir, a), "caved");
    const auto byFinal = Named(Build(dir, f), "caved");
    for (int v = 0; v < 4; ++v) EXPECT_NEAR(byFinal.values[v] / byE0.values[v], 1.0, 1e-9) << v;
}

struct BadCase {
    const char* name;
    std::string block; // a [[coal]] or [[gob]] table
    std::string key;   // the key the message names
    std::string message;
};

TEST(FieldData, BadValuesNameTheKeyAndBuildNothing)
{
    const BadCase cases[] = {
        {"missing-strength", Replace(kFieldCoal, "strength = 6\n", ""), "coal[1].strength", "missing required value"},
        {"height-out-of-bounds", Replace(kFieldCoal, "seam_height = 2", "seam_height = 200"), "coal[1].seam_height",
         "200 lies outside the seam heights of coal pillars the rules hold for, 0.3 to 10 m"},
        {"strength-in-psi-slip", Replace(kFieldCoal, "strength = 6", "strength = 900"), "coal[1].strength", "lies outside"},
        {"unknown-post-peak", Replace(kFieldCoal, "\"strain-softening\"", "\"brittle\""), "coal[1].post_peak", "\"brittle\""},
        {"missing-residual", Replace(kFieldCoal, "residual = 0.2\n", ""), "coal[1].residual", "missing required value"},
        {"fit-cannot-match", Gob("linear", "initial_modulus = 2"), "gob[1]",
         "cannot match the gob curve within max_fit_error = 0.1: the best fit reached has max relative stress error"},
        {"final-modulus-too-low", Gob("strain-hardening", "final_modulus = 100"), "gob[1].final_modulus",
         "the least is 4 x cover stress"},
        {"both-moduli", Gob("bilinear", "initial_modulus = 40\nfinal_modulus = 202.5"), "gob[1]", "give either"},
        {"bulking-out-of-bounds", Replace(Gob("linear", "initial_modulus = 40"), "1.25", "0.9"), "gob[1].bulking_factor",
         "bulking factors"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string text = Replace(OneChange("rectangle = { x = [0, 2], y = [0, 2] }"), "[grid]", c.block + "[grid]");
        const std::string message = BuildError(dir, text);
        EXPECT_NE(message.find("m.toml:"), std::string::npos) << message;
        EXPECT_NE(message.find("key " + c.key + ":"), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(" - MB1\n"), std::string::npos) << message;
    }
}

} // namespace

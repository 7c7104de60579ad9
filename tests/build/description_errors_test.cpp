// Bad descriptions: one clear message naming the file, the line and the key,
// tag MB1 (MB2 for a plan file), and nothing built.  Geometry partly outside
// the grid is clipped with a warning.
#include "build_fixture.h"

#include <algorithm>

using namespace buildtest;

namespace {

// "m.toml:L:" for the line of the first occurrence of `needle`.
std::string LineOf(const std::string& text, const std::string& needle)
{
    const auto at = text.find(needle);
    return "m.toml:" + std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1) + ":";
}

std::string Materials(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "[[material]]\nname = \"m" + std::to_string(i) +
                "\"\nlaw = \"linear-elastic gob\"\nelastic_modulus = 5\nshear_modulus = 2\ngob_height_factor = 1\n";
    return text;
}

const std::string kStep = "rectangle = { x = [0, 2], y = [0, 2] }";

struct ErrorCase {
    const char* name;
    std::string text;
    std::string where;   // "m.toml:L:" (empty: not checked)
    std::string message; // a fragment of the message, key included
};

std::vector<ErrorCase> Cases()
{
    const std::string base = OneChange(kStep);
    std::vector<ErrorCase> cases;
    auto add = [&](const char* name, const std::string& text, const std::string& needle, const std::string& message) {
        cases.push_back({name, text, needle.empty() ? "" : LineOf(text, needle), message});
    };
    std::string t = Replace(base, "lamination = 10", "lamination = 10\nlaminaton = 3");
    add("unknown-key", t, "laminaton", "key rock.laminaton: unknown key");
    add("missing-value", Replace(base, "thickness = 2\n", ""), "", "key seam[1].thickness: missing required value");
    t = Replace(base, "modulus = 20000", "modulus = \"20000 ft\"");
    add("wrong-unit", t, "20000 ft", "key rock.modulus: the unit \"ft\" is not a stress");
    t = Replace(base, "depth = 200", "depth = \"deep\"");
    add("wrong-type", t, "\"deep\"", "key seam[1].depth: expected a length");
    t = Replace(base, "fill = \"coal\"", "fill = \"granite\"");
    add("unknown-material", t, "granite", "key seam[1].fill: unknown material \"granite\"");
    t = Replace(base, "law = \"linear-elastic gob\"", "law = \"granite\"");
    add("unknown-law", t, "\"granite\"", "key material[3].law: unknown law \"granite\"");
    t = Replace(base, "plastic_modulus = 100", "plastic_modulus = 100\nresidual_stress = 1");
    add("value-of-another-law", t, "residual_stress = 1\n", "key material[2].residual_stress: the elastic-plastic coal law has no value");
    t = Replace(base, "poissons_ratio = 0.25", "poissons_ratio = 0.5");
    add("out-of-range", t, "0.5", "key rock.poissons_ratio: the Poisson's ratio must be");
    t = Replace(base, "peak_strain = 0.005", "peak_strain = -0.005");
    add("material-out-of-range", t, "", "material[2]: material \"rib\":");
    t = Replace(base, kStep, "rectangle = { x = [50, 60], y = [0, 2] }");
    add("entirely-outside", t, "rectangle = { x = [50", "the geometry lies entirely outside the grid");
    t = Replace(base, kStep, "rectangle = { x = [0.1, 0.2], y = [0, 2] }");
    add("between-centres", t, "rectangle = { x = [0.1", "covers no element centre");
    t = base + "[[step]]\n[[step.change]]\n" + kStep + "\n";
    add("step-changes-nothing", t, "", "step 2 (step 2) changes nothing");
    t = Replace(base, "[[step]]", "[[seam]]\nname = \"twin\"\ndepth = 200\nthickness = 1\nfill = \"coal\"\n[[step]]");
    add("two-seams-one-depth", t, "depth = 200\nthickness = 1", "lie at the same depth");
    t = Replace(base, "[grid]", Materials(50) + "[grid]");
    add("too-many-materials", t, "", "53 materials are defined, but an input file holds at most 52: coal, rib, gob, m0");
    t = Replace(base, "[[step.change]]\n", "[[step.change]]\nseams = [\"upper\"]\n");
    add("unknown-seam", t, "\"upper\"", "unknown seam \"upper\"");
    t = Replace(base, kStep, "layer = { file = \"nowhere.dxf\", layer = \"entries\" }");
    add("unreadable-plan", t, "layer = {", "the plan file");
    t = Replace(base, "[[step.change]]\n" + kStep, "[[step.change]]\n" + kStep + "\npolygon = [[0, 0], [1, 0], [0, 1]]");
    add("two-geometries", t, "", "give exactly one geometry");
    add("syntax", Replace(base, "depth = 200", "depth = = 200"), "depth = =", "m.toml:");
    add("no-steps", Description(""), "", "missing required [[step]]");
    return cases;
}

TEST(DescriptionErrors, NameFileLineAndKey)
{
    TempDir dir;
    for (const ErrorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string message = BuildError(dir, c.text);
        ASSERT_FALSE(message.empty()) << "no error";
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        if (!c.where.empty()) {
            EXPECT_NE(message.find(c.where), std::string::npos) << message;
        }
        EXPECT_TRUE(message.find(" - MB1\n") != std::string::npos || message.find(" - MB2\n") != std::string::npos)
            << message;
    }
}

TEST(DescriptionWarnings, ClipPartlyOutsideGeometryAndNameMirroredOpenings)
{
    TempDir dir;
    const std::string text =
        Replace(OneChange("rectangle = { x = [8, 12], y = [0, 1] }"), "size = [10, 10]", "size = [10, 10]\nsymmetry = [\"south\", \"north\"]");
    const auto b = Build(dir, text);
    EXPECT_EQ(b.codes[0][0].At(9, 1), '1');
    EXPECT_EQ(b.codes[0][0].At(10, 1), '1');
    EXPECT_EQ(b.codes[0][0].At(8, 1), 'A');
    const std::vector<std::string> warnings = OtherThanEdgeWarnings(b);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("m.toml:"), std::string::npos);
    EXPECT_NE(warnings[0].find("clipped"), std::string::npos);
    EXPECT_NE(warnings[1].find("the south edge is a symmetry edge and touches an opening"), std::string::npos);
}

} // namespace

// Units: the description's length and stress units, converted to what the
// input file holds (unit systems 0 and 1: inches and psi; 2 and 3: metres and
// pascals), and the same model described in feet/psi and in metres/MPa
// running to the same results.
#include "build_fixture.h"

#include "build/write_model.h"
#include "core/model_dat.h"
#include "support/whole_run.h"

#include <cmath>
#include <cstdio>
#include <sstream>

using namespace buildtest;

namespace {

constexpr double kPsi = 6894.757293168361; // Pa

std::string WithUnits(const std::string& length, const std::string& stress)
{
    std::string text = Description("\n[[step]]\n[[step.change]]\nrectangle = { x = [0, 2], y = [0, 2] }\n");
    text.replace(text.find("length = \"m\""), 12, "length = \"" + length + "\"");
    text.replace(text.find("stress = \"MPa\""), 14, "stress = \"" + stress + "\"");
    return text;
}

struct UnitCase {
    const char* length;
    const char* stress;
    int system;
    double lengthToFile; // file length of one description length unit
    double stressToFile;
};

const UnitCase kUnits[] = {
    {"in", "psi", 0, 1, 1},          {"in", "kPa", 0, 1, 1e3 / kPsi},    {"in", "MPa", 0, 1, 1e6 / kPsi},
    {"in", "Pa", 0, 1, 1 / kPsi},    {"ft", "psi", 1, 12, 1},            {"ft", "kPa", 1, 12, 1e3 / kPsi},
    {"ft", "MPa", 1, 12, 1e6 / kPsi}, {"ft", "Pa", 1, 12, 1 / kPsi},      {"m", "Pa", 2, 1, 1},
    {"m", "psi", 2, 1, kPsi},        {"m", "kPa", 3, 1, 1e3},            {"m", "MPa", 3, 1, 1e6},
};

TEST(Units, EveryChoiceConvertsToTheInputFilesUnits)
{
    TempDir dir;
    for (const UnitCase& u : kUnits) {
        SCOPED_TRACE(std::string(u.length) + "/" + u.stress);
        const auto b = Build(dir, WithUnits(u.length, u.stress));
        CModelDat m;
        tavisk::build::FillModel(b, m);
        EXPECT_EQ(m.m_unitSystem, u.system);
        EXPECT_DOUBLE_EQ(m.m_elementWidth, 1 * u.lengthToFile);
        EXPECT_DOUBLE_EQ(m.m_seamZ[1], -200 * u.lengthToFile);
        EXPECT_DOUBLE_EQ(m.m_elasticModulus, 20000 * u.stressToFile);
        EXPECT_DOUBLE_EQ(m.m_materialProps[0][0], 30 * u.stressToFile); // peak stress
        EXPECT_DOUBLE_EQ(m.m_materialProps[0][1], 0.01);                // a strain is not converted
        EXPECT_DOUBLE_EQ(m.m_stressGradient, 0.025 * u.stressToFile / u.lengthToFile);
    }
}

TEST(Units, AValueMayNameItsOwnUnit)
{
    TempDir dir;
    std::string text = WithUnits("m", "MPa");
    text.replace(text.find("depth = 200"), 11, "depth = \"600 ft\"");
    text.replace(text.find("stress_gradient = 0.025"), 23, "stress_gradient = \"1.1 psi/ft\"");
    const auto b = Build(dir, text);
    CModelDat m;
    tavisk::build::FillModel(b, m);
    EXPECT_DOUBLE_EQ(m.m_seamZ[1], -600 * 0.3048);
    EXPECT_DOUBLE_EQ(m.m_stressGradient, 1.1 * kPsi / 0.3048);
}

// The columns of a result file after its three header lines.
std::vector<std::vector<double>> ResultValues(const std::string& path)
{
    std::istringstream in(ReadFile(path));
    std::string line;
    for (int i = 0; i < 3; ++i) std::getline(in, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

std::string Num(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// One model, 20 x 20 elements of 5 ft with a 20 ft x 30 ft room in the middle,
// 500 ft deep, in the given units; `l` and `s` convert feet and psi to them.
std::string SameModel(const char* length, const char* stress, double l, double s)
{
    return "title = \"same\"\n[units]\nlength = \"" + std::string(length) + "\"\nstress = \"" + stress +
           "\"\n[rock]\npoissons_ratio = 0.25\nmodulus = " + Num(2e6 * s) + "\nlamination = " + Num(30 * l) +
           "\nstress_gradient = " + Num(1.1 * s / l) +
           "\n[[material]]\nname = \"coal\"\nlaw = \"strain-softening coal\"\npeak_stress = " + Num(3000 * s) +
           "\npeak_strain = 0.01\nresidual_stress = " + Num(1000 * s) +
           "\nresidual_strain = 0.03\npoissons_ratio = 0.3\n[grid]\nelement = " + Num(5 * l) +
           "\nsize = [20, 20]\n[[seam]]\nname = \"s\"\ndepth = " + Num(500 * l) + "\nthickness = " + Num(6 * l) +
           "\nfill = \"coal\"\n[solver]\nrelaxation = 1.5\nconvergence = 1e-6\n[[step]]\n[[step.change]]\n"
           "rectangle = { x = [" + Num(40 * l) + ", " + Num(60 * l) + "], y = [" + Num(35 * l) + ", " + Num(65 * l) +
           "] }\n";
}

TEST(Units, FeetPsiAndMetresMegapascalsGiveTheSameResults)
{
    TempDir feet, metres;
    const double ftInM = 0.3048, psiInMPa = kPsi * 1e-6;
    tavisk::build::WriteBuiltModel(Build(feet, SameModel("ft", "psi", 1, 1)), feet.File("m.inp"));
    tavisk::build::WriteBuiltModel(Build(metres, SameModel("m", "MPa", ftInM, psiInMPa)), metres.File("m.inp"));
    for (const TempDir* dir : {&feet, &metres}) {
        CModelDat model;
        RunModelIn(model, dir->File("m.inp"));
    }
    const auto a = ResultValues(feet.File("m.f1")), b = ResultValues(metres.File("m.f1"));
    ASSERT_EQ(a.size(), 400u);
    ASSERT_EQ(b.size(), a.size());
    // Convergence ft -> m, stresses psi -> MPa; the files print five digits.
    const double factor[3] = {ftInM, psiInMPa, psiInMPa};
    double largest[3] = {0, 0, 0};
    for (const auto& row : a)
        for (int c = 0; c < 3; ++c) largest[c] = std::max(largest[c], std::abs(row[c] * factor[c]));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[i][c] * factor[c], b[i][c], 2e-4 * largest[c]) << "row " << i << " column " << c;
    EXPECT_GT(largest[0], 0); // the room converges
}

} // namespace

// Values that build but are unusual warn, naming the key and the usual range:
// a stress gradient outside 0.7-1.5 psi/ft, a rock modulus outside 0.1-10 x
// 10^6 psi (both judged after conversion), a seam more than 10 % thicker or
// thinner than its field-data coal's seam height.
TEST(Units, UnusualValuesWarnWithTheirKeyAndUsualRange)
{
    const std::string metric = WithUnits("m", "MPa");
    const std::string field = Description(kFieldCoal + kFieldPillar);
    const struct {
        const char* name;
        std::string text;
        std::string warning; // "" for none
    } cases[] = {
        {"usual", field, ""},
        {"gradient low", Replace(metric, "stress_gradient = 0.025", "stress_gradient = 0.0025"),
         "key rock.stress_gradient: the stress gradient 0.1105 psi/ft lies outside the usual 0.7 to 1.5 psi/ft (15.8 to 33.9 kPa/m)"},
        {"gradient in feet", Replace(Replace(metric, "length = \"m\"", "length = \"ft\""), "stress_gradient = 0.025",
                                     "stress_gradient = \"2 psi/ft\""),
         "the stress gradient 2 psi/ft lies outside the usual 0.7 to 1.5 psi/ft (0.058 to 0.125 psi/in)"},
        {"modulus high", Replace(metric, "modulus = 20000\n", "modulus = 200000\n"),
         "key rock.modulus: the rock modulus 29.01 x 10^6 psi (200 GPa) lies outside the usual 0.1 to 10 x 10^6 psi (0.69 to 69 GPa)"},
        {"modulus in psi", Replace(metric, "stress = \"MPa\"", "stress = \"psi\""),
         "the rock modulus 0.02 x 10^6 psi (0.1379 GPa) lies outside"},
        {"seam thicker than the coal's", Replace(field, "thickness = 2\n", "thickness = 2.3\n"),
         "key coal[1].seam_height: the coal \"field\" is graded for a seam height of 2 m, but seam \"main\" that holds it "
         "is 2.3 m thick: the two usually lie within 10 % of each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto b = Build(dir, c.text);
        std::string all;
        for (const std::string& w : b.warnings) all += w + "\n";
        // (The field coal's abutment check warns of the tiny grid's edges.)
        if (c.warning.empty()) EXPECT_EQ(all.find("usual"), std::string::npos) << all;
        else EXPECT_NE(all.find(c.warning), std::string::npos) << all;
    }
}

// Comma fields and their conversions; unit labels, factors and the two
// result-file header lines.
#include "input/comma_field.h"
#include "input/model_text.h"
#include "input/setup_units.h"

#include <gtest/gtest.h>

#include <climits>

// Checks how comma-separated text is cut into values and converted to numbers, and how SetupUnits
// turns a model's settings into unit labels, scale factors and two header lines. The field tests
// work on literal text and share no state. The unit tests fill a CModelDat with a unit system, a
// seam count and option flags before calling LabelFor, then read the results from that same
// object. The last test gets its headers by reading two input texts in turn into one model.
TEST(CommaField, ValueNBetweenCommas)
{
    struct Case {
        const char* line;
        int n;
        const char* field;
    };
    const Case cases[] = {
        {"a,b,c", 0, "a"},
        {"a,b,c", 2, "c"},
        {"a,b,c", 3, ""},            // fewer commas than n
        {"a,,c", 1, ""},             // empty value between two commas
        {" 2.5e4 , 7", 0, " 2.5e4 "}, // blanks belong to the value
        {"1,2\n", 1, "2"},           // the line end is not part of the value
        {"1,2\r\n", 1, "2"},
        {"1,2\n3,4", 2, ""},         // the line ends at its first line end
        {"", 0, ""},
        {"x", -1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CommaField(c.line, c.n), c.field) << c.line << " / " << c.n;
}

TEST(CommaField, AllValuesOfALine)
{
    using Fields = std::vector<std::string_view>;
    EXPECT_EQ(CommaFields("a, b ,c"), (Fields{"a", " b ", "c"}));
    // The number of values is the number of commas plus one, so a trailing comma adds an empty
    // value and an empty line still holds one.
    EXPECT_EQ(CommaFields("a,,"), (Fields{"a", "", ""}));
    EXPECT_EQ(CommaFields(""), (Fields{""}));
    EXPECT_EQ(CommaFields("1,2\r\n3,4"), (Fields{"1", "2"})); // the line ends at its first line end
    // Value n of CommaFields is CommaField n.
    const std::string line = " 3, 10000,  20, x,";
    // The values are views that own no text, so the line is kept in a named string that outlives
    // them.
    const Fields all = CommaFields(line);
    for (std::size_t n = 0; n < all.size(); ++n) EXPECT_EQ(CommaField(line, static_cast<int>(n)), all[n]);
}

// Conversion skips leading blanks and stops at the first character that cannot continue the
// number. Text without a number gives zero, so an empty or missing value cannot be told from a
// written 0.
TEST(CommaField, ConversionsLikeAtoiAndAtof)
{
    EXPECT_EQ(FieldReal(" 2.5e4 ,x", 0), 25000.0);
    EXPECT_EQ(FieldReal("1,,3", 1), 0.0);
    EXPECT_EQ(FieldReal("1,2", 5), 0.0);
    EXPECT_EQ(TextToReal("-350.5abc"), -350.5);
    EXPECT_EQ(TextToReal("\t.5"), 0.5);
    EXPECT_EQ(TextToReal("abc"), 0.0);
    EXPECT_EQ(TextToInt("1.0"), 1);
    EXPECT_EQ(TextToInt("  -42 "), -42);
    EXPECT_EQ(TextToInt("+7"), 7);
    EXPECT_EQ(TextToInt("12abc"), 12);
    EXPECT_EQ(TextToInt(""), 0);
    EXPECT_EQ(TextToInt("x5"), 0);
    // Values outside the range of int clamp to its nearest end instead of wrapping. The first text
    // is too large even for 64 bits; the second would fit there but not in an int.
    EXPECT_EQ(TextToInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(TextToInt("-99999999999"), INT_MIN);
}

namespace {

// Overwrites all five option flags with the same value, so a test that wants a single option on
// must set it after this call. The model is returned by reference so that calls can be nested.
CModelDat& WithOptions(CModelDat& m, int units, int seams, int on)
{
    m.m_unitSystem = units;
    m.m_numSeams = seams;
    m.m_surfaceEffects = m.m_calcSafetyFactors = m.m_calcRemoteStrains = m.m_calcEnergy = m.m_calcRoofStress = on;
    return m;
}

// One model fills all three parameters, so the settings and the results sit in the same object.
void LabelFor(CModelDat& m) { SetupUnits(m, m, m); }

} // namespace

TEST(SetupUnits, LabelsAndFactorsOfEachSystem)
{
    struct Case {
        int system;
        const char *length, *stress, *energy;
        double lengthFactor, stressFactor, energyFactor;
    };
    const Case cases[] = {
        {0, "in", "psi", "in-lbs", 1.0, 1.0, 1.0},
        {1, "ft", "psi", "ft-lbs", 0.08333333333333333, 1.0, 0.08333333333333333},
        {2, "m", "Pa", "Joules", 1.0, 1.0, 1.0},
        {3, "m", "MPa", "MJoules", 1.0, 1e-6, 1e-6},
    };
    for (const Case& c : cases) {
        // A fresh model for each case keeps a label or factor of the previous system from passing
        // as a result of this one.
        CModelDat m;
        LabelFor(WithOptions(m, c.system, 1, 0));
        EXPECT_EQ(m.m_lengthUnit, c.length);
        EXPECT_EQ(m.m_stressUnit, c.stress);
        EXPECT_EQ(m.m_energyUnit, c.energy);
        // Doubles are compared exactly here, so a factor rounded to 0.0833 would fail for feet,
        // which need the double nearest to 1/12.
        EXPECT_EQ(m.m_lengthFactor, c.lengthFactor);
        EXPECT_EQ(m.m_stressFactor, c.stressFactor);
        EXPECT_EQ(m.m_energyFactor, c.energyFactor);
    }
}

TEST(SetupUnits, ThreeColumnHeader)
{
    CModelDat m;
    LabelFor(WithOptions(m, 0, 1, 0));
    // The column count is padded to three characters, and each name fills 25 after its comma.
    // Units are right-aligned to the same width, so both lines stay in step.
    EXPECT_EQ(m.m_resultHeader, "  3,Seam Convergence         ,Total Vertical Stress    ,Overburden Stress        \n");
    EXPECT_EQ(m.m_resultUnits, "  3,                       in,                      psi,                      psi\n");
}

TEST(SetupUnits, TwentyTwoColumnHeader)
{
    CModelDat m;
    // Two seams are needed as well as the options: 3 basic columns, 1 surface, 1 multiple seam, 3
    // safety factor, 3 strain, 6 energy and 5 roof columns make 22.
    LabelFor(WithOptions(m, 3, 2, 1));
    EXPECT_EQ(m.m_resultHeader,
              " 22,Seam Convergence         ,Total Vertical Stress    ,Overburden Stress        "
              ",Surface Effect Stress    ,Multiple Seam Stress     "
              ",Element Strain SF        ,Pillar Stress SF         ,Pillar Strain SF         "
              ",Remote Displacement      ,X Strain                 ,Y Strain                 "
              ",Stored Elastic Energy    ,Dissipated Energy        ,Total Input Energy       "
              ",Stored Energy Released   ,Kinetic Energy Released  ,Total Energy Released    "
              ",Roof X Stress            ,Roof Y Stress            ,Maximum Roof Compression "
              ",Maximum Roof Tension     ,Maximum Roof Stress      \n");
    // Columns without a physical unit carry a left-aligned description in place of the unit label.
    EXPECT_EQ(m.m_resultUnits,
              " 22,                        m,                      MPa,                      MPa"
              ",                      MPa,                      MPa"
              ",Strain Safety Factor     ,Stress Safety Factor     ,Strain Safety Factor     "
              ",                        m,Strain                   ,Strain                   "
              ",                  MJoules,                  MJoules,                  MJoules"
              ",                  MJoules,                  MJoules,                  MJoules"
              ",                      MPa,                      MPa,                      MPa"
              ",                      MPa,                      MPa\n");
}

TEST(SetupUnits, EachGroupAddsItsColumnsInOrder)
{
    struct Case {
        const char* name;
        void (*set)(CModelDat&);
        const char* count;
        const char* lastName;
    };
    const Case cases[] = {
        {"surface", [](CModelDat& m) { m.m_surfaceEffects = 1; }, "  4,", ",Surface Effect Stress    \n"},
        {"two seams", [](CModelDat& m) { m.m_numSeams = 2; }, "  4,", ",Multiple Seam Stress     \n"},
        {"safety factors", [](CModelDat& m) { m.m_calcSafetyFactors = 1; }, "  6,", ",Pillar Strain SF         \n"},
        {"remote strains", [](CModelDat& m) { m.m_calcRemoteStrains = 1; }, "  6,", ",Y Strain                 \n"},
        {"energy", [](CModelDat& m) { m.m_calcEnergy = 1; }, "  9,", ",Total Energy Released    \n"},
        {"roof", [](CModelDat& m) { m.m_calcRoofStress = 1; }, "  8,", ",Maximum Roof Stress      \n"},
        {"an option of 2 is off", [](CModelDat& m) { m.m_calcEnergy = 2; }, "  3,", ",Overburden Stress        \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModelDat m;
        WithOptions(m, 1, 1, 0);
        // This must follow WithOptions, which would reset the one setting that the case turns on.
        c.set(m);
        LabelFor(m);
        EXPECT_EQ(m.m_resultHeader.substr(0, 4), c.count);
        EXPECT_EQ(m.m_resultUnits.substr(0, 4), c.count);
        const std::string last = c.lastName;
        // Without this check a header shorter than the expected ending would make the unsigned
        // subtraction below wrap, and substr would throw.
        ASSERT_GE(m.m_resultHeader.size(), last.size());
        EXPECT_EQ(m.m_resultHeader.substr(m.m_resultHeader.size() - last.size()), last);
    }
    CModelDat m;
    WithOptions(m, 1, 1, 0).m_calcRemoteStrains = 1;
    LabelFor(m);
    EXPECT_EQ(m.m_resultUnits, "  6,                       ft,                      psi,                      psi"
                               ",                       ft,Strain                   ,Strain                   \n");
}

TEST(SetupUnits, AnUnknownSystemEndsTheProgram)
{
    CModelDat m;
    // These are the nearest values on either side of the valid systems 0 to 3.
    for (int system : {-1, 4}) {
        m.m_unitSystem = system;
        try {
            LabelFor(m);
            // Reached only if SetupUnits returns normally; without it a missing exception would
            // let the test pass.
            ADD_FAILURE() << "no FatalError for " << system;
        } catch (const FatalError& e) {
            EXPECT_EQ(e.Status(), 1);
            EXPECT_EQ(e.Message(), "Unit Code Out of Range in Input File - PU1\n");
        }
    }
}

TEST(SetupUnits, ReaderBuildsTheHeadersForTheNewModel)
{
    // Read first with all options on, then a model with all options off: the
    // second read's headers must not keep the first model's columns.
    ModelText all;
    all.host = "0.25,1000000,10,2,2,0";
    all.seams = {"0,0,-500,6", "0,0,-400,6"};
    all.control = "1.8,0.001,1000,1,1,1,0,0,1,1,1,0,1";
    // Two seams on the default grid of 10 by 10 elements need 200 codes.
    all.codes = std::string(200, 'A');
    ReadModel r(all.Text());
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.model.m_resultHeader.substr(0, 4), " 22,");
    EXPECT_EQ(r.model.m_stressUnit, "Pa");
    // The default text has one seam, inches and psi, so the seam count and unit labels must change
    // along with the options.
    r.Read(ModelText().Text());
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.model.m_resultHeader, "  3,Seam Convergence         ,Total Vertical Stress    ,Overburden Stress        \n");
    EXPECT_EQ(r.model.m_resultUnits, "  3,                       in,                      psi,                      psi\n");
}

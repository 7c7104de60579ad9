// The table of valid input values: the bounds the calculation needs, and the
// material-law checks.
#include "core/valid_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tavisk::RangeOfField;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct RangeCase {
    const char* field;
    double value;
    bool valid;
};

TEST(ValidRanges, FieldBoundsRejectWhatNoModelCanMean)
{
    const RangeCase cases[] = {
        {"m_poissonsRatio", 0.25, true},    {"m_poissonsRatio", -1, false},      {"m_poissonsRatio", 1, false},
        {"m_poissonsRatio", 0.5, false},    {"m_poissonsRatio", -0.99, true},    {"m_poissonsRatio", kNaN, false},
        {"m_elasticModulus", 2e10, true},   {"m_elasticModulus", 0, false},      {"m_elasticModulus", kInf, false},
        {"m_layerThickness", 1e-300, false}, {"m_layerThickness", -10, false},   {"m_layerThickness", 360, true},
        {"m_elementWidth", 0, false},       {"m_elementWidth", 5, true},         {"m_numX", 25, false},
        {"m_numX", 0, false},               {"m_numX", 80, true},                {"m_numX", -10, false},
        {"m_numSeams", 0, false},           {"m_numSeams", 10, true},            {"m_numSeams", 11, false},
        {"m_unitSystem", 3, true},          {"m_unitSystem", 4, false},          {"m_unitSystem", -1, false},
        {"m_stressGradient", 0, false},     {"m_stressGradient", 1.1, true},     {"m_seamZ", 0, false},
        {"m_seamZ", 10, false},             {"m_seamZ", -400, true},             {"m_seamThickness", -2, false},
        {"m_relaxFactor", 0, false},        {"m_relaxFactor", 2, false},         {"m_relaxFactor", 1.99, true},
        {"m_relaxFactor", -1, false},       {"m_convergence", 0, false},         {"m_convergence", -1e-5, false},
        {"m_convergence", kNaN, false},     {"m_convergence", kInf, false},      {"m_convergence", 1e-5, true},
        {"m_maxIterations", 0, false},      {"m_maxIterations", 1, true},        {"m_numSteps", 200, true},
        {"m_numSteps", 201, false},         {"m_numSteps", 0, true},             {"m_calcEnergy", 2, false},
        {"m_bcWest", 1, true},              {"m_offSeamBlockWidth", 0, false},   {"m_numOffSeamPlanes", 1.5, false},
    };
    for (const RangeCase& c : cases) {
        const auto range = RangeOfField(c.field);
        ASSERT_TRUE(range) << c.field;
        EXPECT_EQ(range->Contains(c.value), c.valid) << c.field << " = " << c.value << " (" << range->Describe() << ")";
    }
}

TEST(ValidRanges, EveryFieldHasAUniqueRowAndDescribesItsRange)
{
    const auto rows = tavisk::InputFieldRanges();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i].label.empty()) << rows[i].field;
        EXPECT_FALSE(rows[i].why.empty()) << rows[i].field;
        for (std::size_t j = i + 1; j < rows.size(); ++j) EXPECT_NE(rows[i].field, rows[j].field);
    }
    EXPECT_EQ(RangeOfField("m_poissonsRatio")->Describe(), "in (-1, 0.5)");
    EXPECT_EQ(RangeOfField("m_numSeams")->Describe(), "in [1, 10]");
    EXPECT_EQ(RangeOfField("m_bcNorth")->Describe(), "0 or 1");
    EXPECT_EQ(RangeOfField("m_numX")->Describe(), "a multiple of 10, at least 10");
    EXPECT_FALSE(RangeOfField("m_noSuchField"));
}

struct MaterialCase {
    int type;
    double props[5];
    const char* fault; // "" when valid, else a word the message must hold
};

TEST(ValidRanges, MaterialLawsRejectDivisionsByZeroAndNegativeStrengths)
{
    const MaterialCase cases[] = {
        {1, {3e9, 1.2e9, 0, 0, 0}, ""},
        {1, {0, 0, 0, 0, 0}, "Elastic Modulus"},
        {2, {1350, 0.0045, 270, 0.018, 0.33}, ""},
        {2, {-1350, 0.0045, 270, 0.018, 0.33}, "Peak Stress"},
        {2, {1350, 0, 270, 0.018, 0.33}, "Peak Strain"},
        {2, {1350, 0.0045, 270, 0.0045, 0.33}, "exceed"},
        {2, {1350, 0.0045, 270, 0.018, kNaN}, "Poissons Ratio (property 5)"},
        {3, {2e7, 0.008, 0, 0.3, 0}, ""},
        {3, {2e7, 0.008, -1e8, 0.3, 0}, "Plastic Modulus"},
        {4, {1e6, 0.1, 2e8, 1, 0.25}, ""},
        {4, {1e6, 0.1, 2e8, -1, 0.25}, "Gob Height Factor"},
        {5, {6e6, 1e9, 2e7, 1, 0.25}, ""},
        {5, {6e6, 6e6, 2e7, 1, 0.25}, "differ"},
        {5, {6e6, 1e9, 0, 1, 0.25}, "Peak Stress"},
        {6, {3e9, 0, 2, 0, 0}, ""},
        {6, {3e9, 0, 0, 0, 0}, "Gob Height Factor"},
        {7, {1, 1, 1, 1, 1}, "type"},
    };
    for (const MaterialCase& c : cases) {
        const std::string message = tavisk::CheckMaterial(c.type, c.props);
        if (*c.fault == '\0') {
            EXPECT_EQ(message, "") << "type " << c.type;
        } else {
            EXPECT_NE(message.find(c.fault), std::string::npos) << "type " << c.type << ": " << message;
        }
    }
    EXPECT_EQ(tavisk::MaterialRequiredProperties(1), 1);
    EXPECT_EQ(tavisk::MaterialRequiredProperties(5), 4);
}

} // namespace

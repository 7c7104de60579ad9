#include "core/valid_ranges.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tavisk {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Lengths (widths and thicknesses) in the model's own units, inches or metres.
// Below a micrometre-scale value the squared width and the single-precision
// layer factor of the plate equation lose every digit (1e-300 squares to 0);
// beyond 1e9 (25 000 km in inches) no mine lies and the squares overflow the
// influence kernels' sums.
constexpr double kMinLength = 1e-6;
constexpr double kMaxLength = 1e9;

constexpr ValidRange Real(int line, int pos, std::string_view field, std::string_view label, End lowEnd, double low,
                          End highEnd, double high, std::string_view why)
{
    return {line, pos, field, label, FieldKind::Real, lowEnd, low, highEnd, high, 0, why};
}

constexpr ValidRange AnyReal(int line, int pos, std::string_view field, std::string_view label, std::string_view why)
{
    return Real(line, pos, field, label, End::None, -kInf, End::None, kInf, why);
}

constexpr ValidRange Length(int line, int pos, std::string_view field, std::string_view label, std::string_view why)
{
    return Real(line, pos, field, label, End::Closed, kMinLength, End::Closed, kMaxLength, why);
}

constexpr ValidRange Int(int line, int pos, std::string_view field, std::string_view label, End lowEnd, double low,
                         End highEnd, double high, std::string_view why)
{
    return {line, pos, field, label, FieldKind::Int, lowEnd, low, highEnd, high, 0, why};
}

constexpr ValidRange Switch(int line, int pos, std::string_view field, std::string_view label)
{
    return {line, pos, field, label, FieldKind::Switch, End::Closed, 0, End::Closed, 1, 0, "1 is on, 0 is off"};
}

constexpr ValidRange kInputFields[] = {
    // Line 2: host properties.
    Real(2, 0, "m_poissonsRatio", "Poisson's ratio", End::Open, -1, End::Open, 0.5,
         "the layer factor divides by 1 - nu^2 (0 at +-1); an isotropic rock lies in (-1, 0.5)"),
    Real(2, 1, "m_elasticModulus", "modulus of elasticity", End::Open, 0, End::None, kInf,
         "the seam SOR divides by the layer factor times the modulus"),
    Length(2, 2, "m_layerThickness", "layer thickness", "the layer factor is the thickness over sqrt(12 (1 - nu^2))"),
    Int(2, 3, "m_numSeams", "number of seams", End::Closed, 1, End::Closed, 10, "the program holds 1 to 10 seams"),
    Int(2, 4, "m_unitSystem", "unit system", End::Closed, 0, End::Closed, 3,
        "0 in/psi, 1 ft/psi, 2 m/Pa, 3 m/MPa (0 and 1 both hold inches and psi)"),
    Switch(2, 5, "m_hasCoalSetLines", "coal set lines switch"),
    // Line 3: materials.
    Int(3, 0, "m_numMaterials", "number of materials", End::Closed, 1, End::Closed, 52,
        "codes A-Z and a-z select materials 1 to 52"),
    Int(3, 1, "m_numCoalSets", "number of coal sets", End::Closed, 0, End::None, kInf,
        "a count of lines skipped after the material lines"),
    // Line 4 (one per material): its type; the properties are per law below.
    Int(4, 0, "m_materialType", "material type", End::Closed, 1, End::Closed, 6, "the six material laws"),
    // Line 5: grid.
    Length(5, 0, "m_elementWidth", "element width", "the SOR and every kernel divide by the element width"),
    {5, 1, "m_numX", "number of X elements", FieldKind::Int, End::Closed, 10, End::None, kInf, 10,
     "the detail levels average blocks of 10, 5 and 2 elements"},
    {5, 2, "m_numY", "number of Y elements", FieldKind::Int, End::Closed, 10, End::None, kInf, 10,
     "the detail levels average blocks of 10, 5 and 2 elements"},
    Real(5, 3, "m_stressGradient", "stress gradient", End::Open, 0, End::None, kInf,
         "the overburden stress is depth times the gradient; 0 or less leaves no load or pulls the seam open"),
    // Line 6 (one per seam).
    AnyReal(6, 0, "m_seamX", "seam X offset", "any position"),
    AnyReal(6, 1, "m_seamY", "seam Y offset", "any position"),
    Real(6, 2, "m_seamZ", "seam elevation Z", End::None, -kInf, End::Open, 0,
         "the ground surface is Z = 0; a seam lies below it (negative Z)"),
    Length(6, 3, "m_seamThickness", "seam thickness", "strain is convergence divided by the seam thickness"),
    // Line 7: control.
    Real(7, 0, "m_relaxFactor", "over-relaxation factor", End::Open, 0, End::Open, 2,
         "successive over-relaxation converges only for factors in (0, 2)"),
    Real(7, 1, "m_convergence", "convergence criterion", End::Open, 0, End::None, kInf,
         "the largest change of a sweep must fall below it; at 0 or less no solve ends"),
    Int(7, 2, "m_maxIterations", "maximum number of iterations", End::Closed, 1, End::None, kInf,
        "at least one sweep must run"),
    Int(7, 3, "m_startStep", "start step", End::None, -kInf, End::None, kInf, "read and echoed only"),
    Int(7, 4, "m_numSteps", "number of steps", End::Closed, 0, End::Closed, 200,
        "at most 200 mining steps; a model without steps can be checked but not run"),
    Switch(7, 5, "m_surfaceEffects", "surface effects switch"),
    Int(7, 6, "m_numOffSeamPlanes", "number of off-seam planes", End::Closed, 0, End::None, kInf,
        "a count; its elevations follow on line 9"),
    Switch(7, 7, "m_calcTopo", "topographic stress switch"),
    Switch(7, 8, "m_calcSafetyFactors", "safety factor switch"),
    Switch(7, 9, "m_calcRemoteStrains", "remote strain switch"),
    Switch(7, 10, "m_calcEnergy", "energy switch"),
    Switch(7, 11, "m_includeFault", "fault switch"),
    Switch(7, 12, "m_calcRoofStress", "roof stress switch"),
    // Line 8: boundary conditions.
    Switch(8, 0, "m_bcNorth", "north boundary condition"),
    Switch(8, 1, "m_bcEast", "east boundary condition"),
    Switch(8, 2, "m_bcSouth", "south boundary condition"),
    Switch(8, 3, "m_bcWest", "west boundary condition"),
    // Line 9: off-seam grid (when planes are selected).
    Int(9, 0, "m_offSeamNumBlocks", "number of off-seam blocks", End::Closed, 1, End::None, kInf,
        "the product of the X and Y block counts"),
    Length(9, 1, "m_offSeamBlockWidth", "off-seam block width", "the displacement kernel divides by the block width"),
    Int(9, 2, "m_offSeamNumX", "number of off-seam X blocks", End::Closed, 1, End::None, kInf, "a count of blocks"),
    Int(9, 3, "m_offSeamNumY", "number of off-seam Y blocks", End::Closed, 1, End::None, kInf, "a count of blocks"),
    AnyReal(9, 4, "m_offSeamX", "off-seam grid X origin", "any position"),
    AnyReal(9, 5, "m_offSeamY", "off-seam grid Y origin", "any position"),
    AnyReal(9, 6, "m_offSeamZ", "off-seam plane elevation Z",
            "any elevation but a seam's (and, with surface effects, a seam's image): checked against the seams"),
    // Line 10: fault (when the fault switch is on).
    Int(10, 0, "m_faultParallelY", "fault direction", End::None, -kInf, End::None, kInf,
        "non-zero: parallel to Y; 0: parallel to X"),
    Int(10, 1, "m_faultXLast", "fault last X grid line", End::None, -kInf, End::None, kInf,
        "grid lines outside the grid cut nothing"),
    Int(10, 2, "m_faultYLast", "fault last Y grid line", End::None, -kInf, End::None, kInf,
        "grid lines outside the grid cut nothing"),
    Int(10, 3, "m_faultXFirst", "fault first X grid line", End::None, -kInf, End::None, kInf,
        "grid lines outside the grid cut nothing"),
    Int(10, 4, "m_faultYFirst", "fault first Y grid line", End::None, -kInf, End::None, kInf,
        "grid lines outside the grid cut nothing"),
};

// ---- Material laws -------------------------------------------------------------------
// Ranges of the five properties of each law (index type - 1).  An unused
// property is only required to be finite when it is given.
struct LawRow {
    std::string_view name;
    int required; // properties the law reads: the first `required` are used
    struct Prop {
        std::string_view name;
        End lowEnd;
        double low;
        std::string_view why;
    } props[5];
};

constexpr LawRow::Prop kUnused{"", End::None, -kInf, "not used"};
constexpr std::string_view kNotUsedPoisson = "Poissons Ratio";

constexpr LawRow kLaws[6] = {
    {"Linear Elastic Coal", 1,
     {{"Elastic Modulus", End::Open, 0, "stress is modulus times strain"},
      {"Shear Modulus", End::None, -kInf, "not used"}, kUnused, kUnused, kUnused}},
    {"Strain Softening Coal", 4,
     {{"Peak Stress", End::Open, 0, "a coal without strength carries nothing"},
      {"Peak Strain", End::Open, 0, "the elastic slope is peak stress over peak strain"},
      {"Residual Stress", End::Closed, 0, "a negative residual would pull roof and floor apart"},
      {"Residual Strain", End::Open, 0, "the softening slope divides by residual minus peak strain"},
      {kNotUsedPoisson, End::None, -kInf, "not used"}}},
    {"Elastic-Plastic Coal", 3,
     {{"Peak Stress", End::Open, 0, "a coal without strength carries nothing"},
      {"Peak Strain", End::Open, 0, "the elastic slope is peak stress over peak strain"},
      {"Plastic Modulus", End::Closed, 0, "0 is perfectly plastic; a negative slope has no floor"},
      {kNotUsedPoisson, End::None, -kInf, "not used"}, kUnused}},
    {"Bi-Linear Hardening Gob", 4,
     {{"Initial Stress", End::Closed, 0, "a negative stress would pull roof and floor apart"},
      {"Initial Strain", End::Open, 0, "the initial slope is initial stress over initial strain"},
      {"Hardening Modulus", End::Closed, 0, "gob does not soften"},
      {"Gob Height Factor", End::Open, 0, "the strain is divided by the gob height factor"},
      {kNotUsedPoisson, End::None, -kInf, "not used"}}},
    {"Strain Hardening Gob", 4,
     {{"Initial Modulus at Zero Stress", End::Open, 0, "the slope of the curve at zero strain"},
      {"Final Modulus at Peak Stress", End::Open, 0, "the slope of the curve at the peak stress"},
      {"Peak Stress", End::Open, 0, "the curve's exponent divides by the peak stress"},
      {"Gob Height Factor", End::Open, 0, "the strain is divided by the gob height factor"},
      {kNotUsedPoisson, End::None, -kInf, "not used"}}},
    {"Linear Elastic Gob", 3,
     {{"Elastic Modulus", End::Open, 0, "stress is modulus times strain"},
      {"Shear Modulus", End::None, -kInf, "not used"},
      {"Gob Height Factor", End::Open, 0, "the strain is divided by the gob height factor"}, kUnused, kUnused}},
};

constexpr MaterialRelation kRelations[] = {
    {2, 3, 1, false, "the softening slope divides by residual minus peak strain"},
    {5, 1, 0, true, "the curve's exponent (final - initial modulus) / peak stress must not be 0"},
};

bool LawKnown(int type) { return type >= 1 && type <= 6; }

std::string Number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

} // namespace

bool ValidRange::Contains(double value) const
{
    if (!std::isfinite(value)) return false;
    if (kind != FieldKind::Real && value != std::trunc(value)) return false;
    if (lowEnd == End::Closed && !(value >= low)) return false;
    if (lowEnd == End::Open && !(value > low)) return false;
    if (highEnd == End::Closed && !(value <= high)) return false;
    if (highEnd == End::Open && !(value < high)) return false;
    if (multipleOf != 0 && std::fmod(value, multipleOf) != 0) return false;
    return true;
}

std::string ValidRange::Describe() const
{
    if (kind == FieldKind::Switch) return "0 or 1";
    std::string text;
    if (lowEnd != End::None && highEnd != End::None) {
        text = "in " + std::string(lowEnd == End::Closed ? "[" : "(") + Number(low) + ", " + Number(high) +
               (highEnd == End::Closed ? "]" : ")");
    } else if (lowEnd != End::None) {
        text = (lowEnd == End::Closed ? "at least " : "greater than ") + Number(low);
    } else if (highEnd != End::None) {
        text = (highEnd == End::Closed ? "at most " : "less than ") + Number(high);
    } else {
        text = kind == FieldKind::Int ? "an integer" : "finite";
    }
    if (multipleOf != 0) text = "a multiple of " + std::to_string(multipleOf) + ", " + text;
    return text;
}

std::span<const ValidRange> InputFieldRanges() { return kInputFields; }

std::optional<ValidRange> RangeOfField(std::string_view field)
{
    for (const ValidRange& r : kInputFields)
        if (r.field == field) return r;
    return std::nullopt;
}

MaterialPropertyRange MaterialRange(int type, int p)
{
    ValidRange r = AnyReal(4, p + 1, "m_materialProps", "", "not used");
    if (!LawKnown(type) || p < 0 || p > 4) return {false, r};
    const LawRow& law = kLaws[type - 1];
    const LawRow::Prop& prop = law.props[p];
    r.label = prop.name;
    r.why = prop.why;
    r.lowEnd = prop.lowEnd;
    r.low = prop.lowEnd == End::None ? -kInf : prop.low;
    return {p < law.required, r};
}

int MaterialRequiredProperties(int type) { return LawKnown(type) ? kLaws[type - 1].required : 0; }

std::span<const MaterialRelation> MaterialRelations() { return kRelations; }

std::string_view MaterialPropertyName(int type, int p)
{
    if (!LawKnown(type) || p < 0 || p > 4) return {};
    return kLaws[type - 1].props[p].name;
}

std::string_view MaterialLawName(int type) { return LawKnown(type) ? kLaws[type - 1].name : "unknown law"; }

std::string CheckMaterial(int type, const double* props)
{
    if (!LawKnown(type)) return "the material type must be 1 to 6, not " + std::to_string(type);
    const std::string law(MaterialLawName(type));
    for (int p = 0; p < 5; ++p) {
        const MaterialPropertyRange m = MaterialRange(type, p);
        if (m.range.Contains(props[p])) continue;
        const std::string name = m.range.label.empty() ? "unused property" : std::string(m.range.label);
        return "the " + name + " (property " + std::to_string(p + 1) + ") of a " + law + " must be " +
               m.range.Describe() + ", not " + Number(props[p]);
    }
    for (const MaterialRelation& rel : kRelations) {
        if (rel.type != type) continue;
        const double a = props[rel.greater], b = props[rel.than];
        if (rel.notEqual ? a != b : a > b) continue;
        return "the " + std::string(MaterialPropertyName(type, rel.greater)) + " (" + Number(a) + ") of a " + law +
               " must " + (rel.notEqual ? "differ from" : "exceed") + " its " +
               std::string(MaterialPropertyName(type, rel.than)) + " (" + Number(b) + "): " + std::string(rel.why);
    }
    return {};
}

} // namespace tavisk

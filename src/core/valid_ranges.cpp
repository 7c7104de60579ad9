/*
 * Holds the valid bounds of the input fields as compile-time tables and answers from them what
 * range a value has, whether a given number lies in it, and how to put the range into words.
 * Header-line fields come from one flat table searched by name. Material properties are found by
 * law and index instead, joining the names and used flags of the law table with the lower bounds
 * kept here. CheckMaterial builds on both parts: it tests each property alone, then the relations
 * between two of them, and words the first failure. The tables are constant and the functions keep
 * no state, so calls need no order.
 */
#include "core/valid_ranges.h"

#include "core/material_laws.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tavisk {

namespace {

// Stands in for the bound on a side marked End::None. Contains and Describe look at the End first
// and never read the bound of such a side, so infinity here does not make an infinite value valid.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lengths (widths and thicknesses) in the model's own units, inches or metres.
// Below a micrometre-scale value the squared width and the single-precision
// layer factor of the plate equation lose every digit (1e-300 squares to 0);
// beyond 1e9 (25 000 km in inches) no mine lies and the squares overflow the
// influence kernels' sums.
constexpr double kMinLength = 1e-6;
constexpr double kMaxLength = 1e9;

// The braces fill ValidRange by position, so their order must follow its member order in the
// header. The 0 before the reason is multipleOf: no multiple is required.
constexpr ValidRange Real(int line, int pos, std::string_view field, std::string_view label, End lowEnd, double low,
                          End highEnd, double high, std::string_view why)
{
    return {line, pos, field, label, FieldKind::Real, lowEnd, low, highEnd, high, 0, why};
}

// Unbounded still means finite, because Contains refuses infinities and NaN before it looks at the
// ends.
constexpr ValidRange AnyReal(int line, int pos, std::string_view field, std::string_view label, std::string_view why)
{
    return Real(line, pos, field, label, End::None, -kInf, End::None, kInf, why);
}

constexpr ValidRange Length(int line, int pos, std::string_view field, std::string_view label, std::string_view why)
{
    return Real(line, pos, field, label, End::Closed, kMinLength, End::Closed, kMaxLength, why);
}

// The bounds are doubles like those of a real; only the kind makes Contains insist on a whole
// number.
constexpr ValidRange Int(int line, int pos, std::string_view field, std::string_view label, End lowEnd, double low,
                         End highEnd, double high, std::string_view why)
{
    return {line, pos, field, label, FieldKind::Int, lowEnd, low, highEnd, high, 0, why};
}

// The interval [0, 1] alone would let 0.5 through; the whole-number test for this kind leaves just
// 0 and 1.
constexpr ValidRange Switch(int line, int pos, std::string_view field, std::string_view label)
{
    return {line, pos, field, label, FieldKind::Switch, End::Closed, 0, End::Closed, 1, 0, "1 is on, 0 is off"};
}

// InputFieldRanges hands these rows out in this order, and RangeOfField returns the first row
// whose name matches, so a field name must stay unique. The two grid counts are written out in
// braces because Int always sets multipleOf to 0. The material properties have no row here, since
// their ranges depend on the law; MaterialRange builds them.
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
// The lower bound of each property of each law (index type - 1, property);
// names and which properties a law uses come from the law table
// (core/material_laws.h).  A property a law does not use is only required to
// be finite when it is given.
struct PropRange {
    // There is no upper bound to store: MaterialRange leaves the high end of every property
    // unbounded.
    End lowEnd;
    double low;
    std::string_view why;
};

// Mostly a placeholder that keeps the columns aligned: for a property the law table marks as
// unused, MaterialRange returns before it reads this entry.
constexpr PropRange kAny{End::None, -kInf, "not used"};
// The open end refuses 0 itself, which matters where the property is a divisor.
constexpr PropRange Positive(std::string_view why) { return {End::Open, 0, why}; }
// The closed end accepts 0, for properties where zero still has a meaning, such as perfectly
// plastic coal.
constexpr PropRange NonNegative(std::string_view why) { return {End::Closed, 0, why}; }

// These four reasons are named because more than one law gives each of them.
constexpr std::string_view kStrength = "a coal without strength carries nothing";
constexpr std::string_view kElasticSlope = "the elastic slope is the stress over this strain";
constexpr std::string_view kGobHeight = "the strain is divided by the gob height factor";
constexpr std::string_view kModulus = "stress is modulus times strain";

// Both dimensions come from the law table, so the rows must keep its order of laws and properties.
// If kNumLawTypes grew without a new row here, the missing row would be zero-filled, which reads
// as End::None and accepts any finite value without a compile error.
constexpr PropRange kLawRanges[tavisk::laws::kNumLawTypes][tavisk::laws::kNumProperties] = {
    // 1 Linear Elastic Coal: Elastic Modulus, Shear Modulus (not used)
    {Positive(kModulus), kAny, kAny, kAny, kAny},
    // 2 Strain Softening Coal: Peak Stress, Peak Strain, Residual Stress, Residual Strain, Poissons Ratio
    {Positive(kStrength), Positive(kElasticSlope),
     NonNegative("a negative residual would pull roof and floor apart"),
     Positive("the softening slope divides by residual minus peak strain"), kAny},
    // 3 Elastic-Plastic Coal: Peak Stress, Peak Strain, Plastic Modulus, Poissons Ratio
    {Positive(kStrength), Positive(kElasticSlope),
     NonNegative("0 is perfectly plastic; a negative slope has no floor"), kAny, kAny},
    // 4 Bi-Linear Hardening Gob: Initial Stress, Initial Strain, Hardening Modulus, Gob Height Factor, Poissons Ratio
    {NonNegative("a negative stress would pull roof and floor apart"), Positive(kElasticSlope),
     NonNegative("gob does not soften"), Positive(kGobHeight), kAny},
    // 5 Strain Hardening Gob: Initial Modulus, Final Modulus, Peak Stress, Gob Height Factor, Poissons Ratio
    {Positive("the slope of the curve at zero strain"), Positive("the slope of the curve at the peak stress"),
     Positive("the curve's exponent divides by the peak stress"), Positive(kGobHeight), kAny},
    // 6 Linear Elastic Gob: Elastic Modulus, Shear Modulus (not used), Gob Height Factor
    {Positive(kModulus), kAny, Positive(kGobHeight), kAny, kAny},
};

// Each row gives the law type, the index of the greater property, the index of the one it is
// compared with, and whether they need only differ. The first row thus asks that residual strain
// (3) exceed peak strain (1); the second lets the final modulus lie on either side of the initial
// one, but not equal it.
constexpr MaterialRelation kRelations[] = {
    {2, 3, 1, false, "the softening slope divides by residual minus peak strain"},
    {5, 1, 0, true, "the curve's exponent (final - initial modulus) / peak stress must not be 0"},
};

// Guards both the dereference of the law pointer and the index type - 1 into kLawRanges, so it
// must come before either.
bool LawKnown(int type) { return tavisk::laws::LawOfType(type) != nullptr; }

// Rounds to six significant digits, so 0.123456789 appears as 0.123457 and 1e9 as 1e+09.
std::string Number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

} // namespace

bool ValidRange::Contains(double value) const
{
    // Must come first: a side with End::None is not compared at all, so without this test an
    // infinity would pass there.
    if (!std::isfinite(value)) return false;
    // For whole-number kinds, 2.0 equals its truncation and passes, while 2.5 truncates to 2 and
    // is refused.
    if (kind != FieldKind::Real && value != std::trunc(value)) return false;
    if (lowEnd == End::Closed && !(value >= low)) return false;
    if (lowEnd == End::Open && !(value > low)) return false;
    if (highEnd == End::Closed && !(value <= high)) return false;
    if (highEnd == End::Open && !(value < high)) return false;
    // With multipleOf 10, 30 leaves 0 and passes, while 25 leaves 5 and is refused.
    if (multipleOf != 0 && std::fmod(value, multipleOf) != 0) return false;
    return true;
}

std::string ValidRange::Describe() const
{
    // Returned before the general wording, which would describe a switch as the interval "in [0,
    // 1]".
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
    // Put in front of the finished text, so the grid counts read "a multiple of 10, at least 10".
    if (multipleOf != 0) text = "a multiple of " + std::to_string(multipleOf) + ", " + text;
    return text;
}

std::span<const ValidRange> InputFieldRanges() { return kInputFields; }

// Returns a copy of the row, so the caller can change it without touching the table.
std::optional<ValidRange> RangeOfField(std::string_view field)
{
    for (const ValidRange& r : kInputFields)
        if (r.field == field) return r;
    return std::nullopt;
}

MaterialPropertyRange MaterialRange(int type, int p)
{
    // Start from a row that accepts any finite value and tighten it below. The position is p + 1
    // because the material type takes position 0 on the line.
    ValidRange r = AnyReal(4, p + 1, "m_materialProps", "", "not used");
    // An unknown law or an index out of range gets the unbounded row with an empty label; the
    // order of the tests keeps the lookups below from running on such input.
    if (!LawKnown(type) || p < 0 || p >= tavisk::laws::kNumProperties) return {false, r};
    const tavisk::laws::Property& prop = tavisk::laws::LawOfType(type)->props[p];
    const PropRange& range = kLawRanges[type - 1][p];
    // Set before the used test, so that a message about an unused property can still name it if
    // the law table does.
    r.label = prop.name;
    if (!prop.used) return {false, r};
    r.why = range.why;
    r.lowEnd = range.lowEnd;
    r.low = range.low;
    return {true, r};
}

// Counts up to the last used property, gaps included: if a law uses properties 0 and 2 but not 1,
// the result is 3, because values on a line are found by position.
int MaterialRequiredProperties(int type)
{
    const tavisk::laws::MaterialLaw* law = tavisk::laws::LawOfType(type);
    if (law == nullptr) return 0;
    int required = 0;
    for (int p = 0; p < tavisk::laws::kNumProperties; ++p)
        if (law->props[p].used) required = p + 1;
    return required;
}

std::span<const MaterialRelation> MaterialRelations() { return kRelations; }

std::string_view MaterialPropertyName(int type, int p)
{
    if (!LawKnown(type) || p < 0 || p >= tavisk::laws::kNumProperties) return {};
    return tavisk::laws::LawOfType(type)->props[p].name;
}

std::string_view MaterialLawName(int type)
{
    return LawKnown(type) ? tavisk::laws::LawOfType(type)->name : "unknown law";
}

// props must point to five readable values even if the law uses fewer, since unused ones are
// checked for being finite. An unknown type returns before props is read.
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
    // Runs only after every property has passed alone, so both values are finite here. A NaN would
    // otherwise satisfy the notEqual test, as it differs from everything.
    for (const MaterialRelation& rel : kRelations) {
        if (rel.type != type) continue;
        const double a = props[rel.greater], b = props[rel.than];
        // The comparison is strict: a peak strain of 0.02 with a residual strain of 0.02 fails,
        // and 0.03 passes.
        if (rel.notEqual ? a != b : a > b) continue;
        return "the " + std::string(MaterialPropertyName(type, rel.greater)) + " (" + Number(a) + ") of a " + law +
               " must " + (rel.notEqual ? "differ from" : "exceed") + " its " +
               std::string(MaterialPropertyName(type, rel.than)) + " (" + Number(b) + "): " + std::string(rel.why);
    }
    return {};
}

} // namespace tavisk

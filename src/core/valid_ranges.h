// The valid values of every field of the input file, in one table.
//
// One row per field: the input line it is on, its position on the line
// (counted from 0), its model field name, its kind, and the interval of its
// valid values with open or closed ends, plus why the bounds are what they
// are.  The reader checks each value it reads against its row, and the model
// builder checks what a user types against the same rows, so both refuse the
// same values with the same words.
//
// The bounds reject what no model can mean: a value the calculation divides
// by, takes the root of or feeds to an exponential so that the results would
// be zero, infinite or NaN, or a count or switch outside what the program
// knows.  Every real must also be finite (an "inf", a "nan" or a 1e400 that
// overflows is never valid).
//
// The five properties of a material depend on its law (type 1..6); their
// ranges are in MaterialPropertyRange, with the relations between two
// properties of one law (a residual strain beyond the peak strain, ...) in
// MaterialRelations.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavisk {

enum class FieldKind {
    Real,   // a finite decimal number
    Int,    // an integer (a fraction is an error)
    Switch, // an integer that is 0 (off) or 1 (on)
};

// How an interval end is bounded.
enum class End {
    None,   // unbounded on this side
    Closed, // the bound itself is valid
    Open,   // the bound itself is not valid
};

struct ValidRange {
    int line;               // line of the input file, as numbered in docs/input-format.md (2 .. 10)
    int position;           // value on the line, counted from 0
    std::string_view field; // model field name, e.g. "m_poissonsRatio"
    std::string_view label; // what a user calls it, e.g. "Poisson's ratio"
    FieldKind kind;
    End lowEnd;
    double low;
    End highEnd;
    double high;
    int multipleOf;        // 0, or the number the value must be a multiple of
    std::string_view why;  // the reason for the bounds, for documentation and review

    bool Contains(double value) const;
    // "in (-1, 0.5)", "at least 1", "0 or 1", "a multiple of 10 of at least 10", "finite".
    std::string Describe() const;
};

// Every header-line field of the input file, in file order.
std::span<const ValidRange> InputFieldRanges();

// The row of a model field ("m_relaxFactor"); nullopt for an unknown name.
std::optional<ValidRange> RangeOfField(std::string_view field);

// Range of property p (0..4) of a material of law `type` (1..6).  A property
// the law does not use accepts any finite value; `used` tells them apart.
struct MaterialPropertyRange {
    bool used;
    ValidRange range; // line 4, position p + 1
};
MaterialPropertyRange MaterialRange(int type, int p);

// Number of properties law `type` reads (its last used property + 1): the
// fields a material line must have after the type; later ones are optional.
int MaterialRequiredProperties(int type);

// A relation between two properties of one law: value of `greater` must be
// above (or, with notEqual, differ from) the value of `than`.
struct MaterialRelation {
    int type;
    int greater; // property index 0..4
    int than;    // property index 0..4
    bool notEqual;
    std::string_view why;
};
std::span<const MaterialRelation> MaterialRelations();

// "" when the properties of a material of law `type` are valid, otherwise the
// first violation as a sentence naming the property, its value and its range.
std::string CheckMaterial(int type, const double* props);

// The property name of property p of law `type` ("Peak Strain"), as the echo labels it.
std::string_view MaterialPropertyName(int type, int p);
std::string_view MaterialLawName(int type);

} // namespace tavisk

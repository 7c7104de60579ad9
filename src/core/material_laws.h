// The in-seam material laws, one table entry per material type.
//
// A material of type t (1..kNumLawTypes) has five properties P0..P4, read from
// its input line in order.  Its law gives the vertical stress sigma(e) at a
// strain e (convergence over seam thickness; compression positive).  Every
// entry of the table carries everything the program does with a type:
//   - name, and the meaning of each property as the report's echo labels it;
//   - stress(P, e), the law itself;
//   - prepare / evaluate / sweepRun, the same law with the quotients that
//     depend only on P worked out once (for the seam SOR, which evaluates the
//     law of every element in every sweep); bit for bit equal to stress();
//   - energy(P, e, V): work W along the loading path from 0 to e, the part U
//     that elastic unloading gives back and D = W - U, for an element of
//     volume V;
//   - initialStiffness(P): d sigma / d e at e = 0, for the relaxation bound;
//   - peakStrain and breakPoints: the coals whose curve has a highest point
//     take part in the safety factors; the others give factors of 0.
//
// Every formula keeps the order and association in which the result files
// were validated; do not rearrange them.  Adding a law means one entry in
// kLaws (material_laws.cpp) and its functions there.
//
// Divisions are not guarded: a zero strain property or gob height factor, or
// equal moduli of a strain-hardening gob, give infinities or NaN as the
// formulas do.
#pragma once

#include <vector>

namespace tavisk::laws {

inline constexpr int kNumLawTypes = 6;
inline constexpr int kNumProperties = 5;
// At most this many safety-factor break points per material.
inline constexpr int kMaxBreakPoints = 3;

struct Energies {
    double W = 0; // total input energy
    double U = 0; // stored elastic energy
    double D = 0; // dissipated energy, W - U
};

// One property of a law.  `name` is empty for a value the law does not
// have (the input line still carries it, the echo does not print it);
// `used` is false for a value that is echoed but plays no part in the law.
struct Property {
    const char* name = "";
    bool used = false;
};

// The constants of a law worked out from its properties (see Prepare).
struct MaterialLaw;
struct Prepared {
    const MaterialLaw* law = nullptr;
    double c[7] = {};
};

struct MaterialLaw {
    int type;
    const char* name;
    Property props[kNumProperties];
    int echoWidth; // the property labels are padded to this width in the echo

    double (*stress)(const double* p, double e);
    void (*prepare)(const double* p, double* c);
    double (*evaluate)(const double* c, double e);
    // st[j] = law at e[j] for j = first..last; g is scratch of e's length.
    void (*sweepRun)(const double* c, const double* e, double* g, double* st, int first, int last);
    Energies (*energy)(const double* p, double e, double volume);
    double (*initialStiffness)(const double* p);
    // Index of the Peak Strain property, -1 for a law without a peak.
    int peakStrain;
    // Writes the break points of the pillar curve (strains where the law
    // changes slope, and 1.0) to out and returns their number; null for a law
    // that takes no part in the pillar safety factors.
    int (*breakPoints)(const double* p, double* out);

    // The number of properties the law has (and the echo prints).
    int NumProperties() const;
};

// The law of material type t, or null when t is not a type.
const MaterialLaw* LawOfType(int type);

inline Prepared Prepare(const MaterialLaw& law, const double* p)
{
    Prepared m;
    m.law = &law;
    law.prepare(p, m.c);
    return m;
}

inline double Evaluate(const Prepared& m, double e) { return m.law->evaluate(m.c, e); }

// Mined-out element in roof-floor contact (strain above 1): the stress moves a
// tenth of the way from its previous value towards (e - 1) x E.
inline double MinedOutContact(double e, double modulus, double previous)
{
    return 0.1 * (e - 1.0) * modulus + 0.9 * previous;
}

// out[j] = a[j] / d for j = first..last.  Every quotient is the correctly
// rounded one that a single division gives; the processor only does several
// at once: 8 with AVX-512, 4 with AVX, else 2 (SSE2), chosen once when the
// program starts.  The seam sweep divides every element's convergence by the
// seam height in every sweep, and one division unit does two, four or eight
// of them in the same time.
void Divide(const double* a, double d, double* out, int first, int last);

// The numbers of quotients at a time this processor can use, and Divide at
// one of them (for tests and benchmarks; another width is not defined).
std::vector<int> DivideWidths();
void DivideAtWidth(int width, const double* a, double d, double* out, int first, int last);

} // namespace tavisk::laws

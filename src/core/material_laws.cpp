// The six material laws and their table.  Each law's functions sit together;
// kLaws at the end lists them by type.
#include "core/material_laws.h"

#include <cmath>

namespace tavisk::laws {
namespace {

// ---- Quotients several at a time (Divide) ----------------------------------------------------
// Each width divides whole vectors of quotients and leaves the rest to the
// next narrower one; IEEE division is correctly rounded at every width.

// Quotients a Vector of N doubles at a time from out[j] on while N are
// left; j is left at the first one not done.  Inlined into each width's
// function, so that its vectors take the instructions of that function's
// target.
template <class Vector>
[[gnu::always_inline]] inline void DivideVectors(const double* a, double d, double* out, int& j, int last)
{
    constexpr int N = sizeof(Vector) / sizeof(double);
    Vector dd;
    for (int k = 0; k < N; ++k) dd[k] = d;
    for (; j + N - 1 <= last; j += N) {
        Vector v;
        __builtin_memcpy(&v, a + j, sizeof v);
        v = v / dd;
        __builtin_memcpy(out + j, &v, sizeof v);
    }
}

void DivideBy2(const double* a, double d, double* out, int first, int last)
{
    typedef double Pair __attribute__((vector_size(16)));
    int j = first;
    DivideVectors<Pair>(a, d, out, j, last);
    if (j == last) out[j] = a[j] / d;
}

#if defined(__x86_64__)
__attribute__((target("avx"))) void DivideBy4(const double* a, double d, double* out, int first, int last)
{
    typedef double Quad __attribute__((vector_size(32)));
    int j = first;
    DivideVectors<Quad>(a, d, out, j, last);
    DivideBy2(a, d, out, j, last);
}

__attribute__((target("avx512f"))) void DivideBy8(const double* a, double d, double* out, int first, int last)
{
    typedef double Oct __attribute__((vector_size(64)));
    int j = first;
    DivideVectors<Oct>(a, d, out, j, last);
    DivideBy4(a, d, out, j, last);
}
#endif

using DivideFunction = void (*)(const double*, double, double*, int, int);

DivideFunction DivideOfWidth(int width)
{
#if defined(__x86_64__)
    if (width == 8) return DivideBy8;
    if (width == 4) return DivideBy4;
#endif
    return width == 2 ? DivideBy2 : nullptr;
}

int WidestDivide()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 8;
    if (__builtin_cpu_supports("avx")) return 4;
#endif
    return 2;
}

const DivideFunction g_divide = DivideOfWidth(WidestDivide());

// ---- A law over a run of strains, two at a time --------------------------------------------
// law(x) is written once for a double and for a pair of doubles: each branch
// is worked out for both elements of a pair and the one the strain picks is
// kept, so the pair gets the numbers of two single calls without a branch per
// element (the branch not taken may overflow or divide by zero, which is
// harmless with the floating-point traps off, as they always are here).
typedef double StrainPair __attribute__((vector_size(16)));

template <class Law>
[[gnu::always_inline]] inline void EachStrain(const double* e, double* st, int first, int last, Law&& law)
{
    int j = first;
    for (; j + 1 <= last; j += 2) {
        StrainPair x;
        __builtin_memcpy(&x, e + j, sizeof x);
        const StrainPair y = law(x);
        __builtin_memcpy(st + j, &y, sizeof y);
    }
    if (j == last) st[j] = law(e[j]);
}

// ---- Type 1, linear elastic coal: sigma = P0 e -------------------------------------

double LinearCoalStress(const double* p, double e) { return p[0] * e; }
void LinearCoalPrepare(const double* p, double* c) { c[0] = p[0]; }
double LinearCoalEvaluate(const double* c, double e) { return c[0] * e; }
void LinearCoalRun(const double* c, const double* e, double*, double* st, int first, int last)
{
    const double E = c[0];
    for (int j = first; j <= last; ++j) st[j] = E * e[j];
}
Energies LinearCoalEnergy(const double* p, double e, double V)
{
    const double E = p[0];
    Energies r;
    r.W = 0.5 * E * (e * e) * V;
    r.U = r.W;
    r.D = r.W - r.U;
    return r;
}
double LinearCoalStiffness(const double* p) { return p[0]; }

// ---- Peak and residual: shared by the two coals with a peak ---------------------------

// Work up to the peak (P1, P0), the triangle under the rising branch.
double PeakWork(double sp, double ep) { return 0.5 * sp * ep; }

// The pillar curve of a coal bends at its peak strain and is sampled again at
// a strain of 1.
int PeakBreakPoints(const double* p, double* out)
{
    out[0] = p[1];
    out[1] = 1.0;
    return 2;
}

// ---- Type 2, strain-softening coal ----------------------------------------------------
// Up to the peak (P1, P0), down to the residual point (P3, P2), then constant.
// The peak and residual strains belong to the later branch.

double SofteningStress(const double* p, double e)
{
    if (e < p[1]) return p[0] / p[1] * e;
    if (e < p[3]) return (e - p[1]) / (p[3] - p[1]) * (p[2] - p[0]) + p[0];
    return p[2];
}
void SofteningPrepare(const double* p, double* c)
{
    c[0] = p[0] / p[1];
    c[1] = p[1];
    c[2] = p[3];
    c[3] = p[3] - p[1];
    c[4] = p[2] - p[0];
    c[5] = p[0];
    c[6] = p[2];
}
double SofteningEvaluate(const double* c, double e)
{
    if (e < c[1]) return c[0] * e;
    if (e < c[2]) return (e - c[1]) / c[3] * c[4] + c[5];
    return c[6];
}
void SofteningRun(const double* c, const double* e, double*, double* st, int first, int last)
{
    const double E0 = c[0], ep = c[1], er = c[2], span = c[3], drop = c[4], sp = c[5], sr = c[6];
    auto law = [&](auto x) {
        const auto rising = E0 * x, falling = (x - ep) / span * drop + sp;
        return x < ep ? rising : (x < er ? falling : sr);
    };
    EachStrain(e, st, first, last, law);
}
// Unloading follows the initial modulus E0 = P0 / P1.
Energies SofteningEnergy(const double* p, double e, double V)
{
    const double sp = p[0], ep = p[1], sr = p[2], er = p[3];
    const double E0 = sp / ep;
    Energies r;
    if (e < ep) {
        r.W = 0.5 * E0 * (e * e) * V;
        r.U = r.W;
    } else if (e < er) {
        const double s = sp + (sr - sp) * (e - ep) / (er - ep);
        r.W = (PeakWork(sp, ep) + 0.5 * (sp + s) * (e - ep)) * V;
        r.U = s * s / (2.0 * E0) * V;
    } else {
        r.W = (PeakWork(sp, ep) + 0.5 * (sp + sr) * (er - ep) + sr * (e - er)) * V;
        r.U = sr * sr / (2.0 * E0) * V;
    }
    r.D = r.W - r.U;
    return r;
}
double PeakStiffness(const double* p) { return p[0] / p[1]; }
int SofteningBreakPoints(const double* p, double* out)
{
    out[0] = p[1];
    out[1] = p[3];
    out[2] = 1.0;
    return 3;
}

// ---- Type 3, elastic-plastic coal: up to the peak (P1, P0), then slope P2 -------------

double PlasticStress(const double* p, double e)
{
    if (e < p[1]) return p[0] / p[1] * e;
    return (e - p[1]) * p[2] + p[0];
}
// Shared with the bi-linear gob, whose strain is first divided by c[3].
void BilinearPrepare(const double* p, double* c)
{
    c[0] = p[0] / p[1];
    c[1] = p[1];
    c[2] = p[2];
    c[3] = p[3];
    c[5] = p[0];
}
double PlasticEvaluate(const double* c, double e)
{
    if (e < c[1]) return c[0] * e;
    return (e - c[1]) * c[2] + c[5];
}
void PlasticRun(const double* c, const double* e, double*, double* st, int first, int last)
{
    const double E0 = c[0], ep = c[1], H = c[2], sp = c[5];
    auto law = [&](auto x) {
        const auto rising = E0 * x, hardening = (x - ep) * H + sp;
        return x < ep ? rising : hardening;
    };
    EachStrain(e, st, first, last, law);
}
Energies PlasticEnergy(const double* p, double e, double V)
{
    const double sp = p[0], ep = p[1], Ep = p[2];
    const double E0 = sp / ep;
    Energies r;
    if (e < ep) {
        r.W = 0.5 * E0 * (e * e) * V;
        r.U = r.W;
    } else {
        const double s = sp + Ep * (e - ep);
        r.W = (PeakWork(sp, ep) + 0.5 * (sp + s) * (e - ep)) * V;
        r.U = s * s / (2.0 * E0) * V;
    }
    r.D = r.W - r.U;
    return r;
}

// ---- The gobs: the strain is divided by the gob height factor h first ------------------

// W, U and D of the reduced strain, all three then multiplied by h once, so
// that D = W - U holds for the values returned as well.
Energies ScaledByHeight(Energies r, double h)
{
    r.D = r.W - r.U;
    r.W = r.W * h;
    r.U = r.U * h;
    r.D = r.D * h;
    return r;
}

// ---- Type 4, bi-linear hardening gob: up to (P1, P0), then slope P2; h = P3 ------------

double BilinearStress(const double* p, double e)
{
    const double g = e / p[3];
    if (g < p[1]) return p[0] / p[1] * g;
    return (g - p[1]) * p[2] + p[0];
}
double BilinearEvaluate(const double* c, double e)
{
    const double g = e / c[3];
    if (g < c[1]) return c[0] * g;
    return (g - c[1]) * c[2] + c[5];
}
void BilinearRun(const double* c, const double* e, double* g, double* st, int first, int last)
{
    Divide(e, c[3], g, first, last);
    PlasticRun(c, g, nullptr, st, first, last);
}
// Unloading follows the hardening modulus H on both branches.
Energies BilinearEnergy(const double* p, double e, double V)
{
    const double s0 = p[0], e0 = p[1], H = p[2], h = p[3];
    const double er = e / h;
    Energies r;
    if (er < e0) {
        const double s = s0 * er / e0;
        r.W = 0.5 * s * er * V;
        r.U = s * s / (2.0 * H) * V;
    } else {
        const double s = s0 + H * (er - e0);
        r.W = (0.5 * s0 * e0 + 0.5 * (s0 + s) * (er - e0)) * V;
        r.U = s * s / (2.0 * H) * V;
    }
    return ScaledByHeight(r, h);
}
double BilinearStiffness(const double* p) { return p[0] / p[1] / p[3]; }

// ---- Type 5, strain-hardening gob --------------------------------------------------------
// sigma = (P0 / b)(exp(b e / P3) - 1), b = (P1 - P0) / P2: slope P0 at zero and
// P1 where the stress reaches P2, the strain divided by h = P3.

double HardeningStress(const double* p, double e)
{
    const double b = (p[1] - p[0]) / p[2];
    return (std::exp(e / p[3] * b) - 1.0) * (p[0] / b);
}
void HardeningPrepare(const double* p, double* c)
{
    const double b = (p[1] - p[0]) / p[2];
    c[0] = p[0] / b;
    c[1] = b;
    c[3] = p[3];
}
double HardeningEvaluate(const double* c, double e) { return (std::exp(e / c[3] * c[1]) - 1.0) * c[0]; }
void HardeningRun(const double* c, const double* e, double* g, double* st, int first, int last)
{
    Divide(e, c[3], g, first, last);
    const double scale = c[0], b = c[1];
    for (int j = first; j <= last; ++j) st[j] = (std::exp(g[j] * b) - 1.0) * scale;
}
// Unloading follows the final modulus P1.
Energies HardeningEnergy(const double* p, double e, double V)
{
    const double E0 = p[0], Ef = p[1], sm = p[2], h = p[3];
    const double b = (Ef - E0) / sm;
    const double er = e / h;
    const double s = HardeningStress(p, e);
    Energies r;
    r.W = (E0 / (b * b) * (std::exp(b * er) - 1.0) - E0 / b * er) * V;
    r.U = s * s / (2.0 * Ef) * V;
    return ScaledByHeight(r, h);
}
double HardeningStiffness(const double* p) { return p[0] / p[3]; }

// ---- Type 6, linear elastic gob: sigma = P0 e / P2 ------------------------------------------

double LinearGobStress(const double* p, double e) { return e / p[2] * p[0]; }
void LinearGobPrepare(const double* p, double* c)
{
    c[0] = p[0];
    c[2] = p[2];
}
double LinearGobEvaluate(const double* c, double e) { return e / c[2] * c[0]; }
void LinearGobRun(const double* c, const double* e, double* g, double* st, int first, int last)
{
    Divide(e, c[2], g, first, last);
    const double E = c[0];
    for (int j = first; j <= last; ++j) st[j] = g[j] * E;
}
Energies LinearGobEnergy(const double* p, double e, double V)
{
    const double E = p[0], h = p[2];
    const double er = e / h;
    Energies r;
    r.W = 0.5 * E * (er * er) * V;
    r.U = r.W;
    return ScaledByHeight(r, h);
}
double LinearGobStiffness(const double* p) { return p[0] / p[2]; }

constexpr int kNoPeak = -1;

const MaterialLaw kLaws[kNumLawTypes] = {
    {1, "Linear Elastic Coal", {{"Elastic Modulus", true}, {"Shear Modulus", false}, {}, {}, {}}, 19,
     LinearCoalStress, LinearCoalPrepare, LinearCoalEvaluate, LinearCoalRun, LinearCoalEnergy, LinearCoalStiffness,
     kNoPeak, nullptr},
    {2, "Strain Softening Coal",
     {{"Peak Stress", true}, {"Peak Strain", true}, {"Residual Stress", true}, {"Residual Strain", true},
      {"Poissons Ratio", false}},
     19, SofteningStress, SofteningPrepare, SofteningEvaluate, SofteningRun, SofteningEnergy, PeakStiffness, 1,
     SofteningBreakPoints},
    {3, "Elastic-Plastic Coal",
     {{"Peak Stress", true}, {"Peak Strain", true}, {"Plastic Modulus", true}, {"Poissons Ratio", false}, {}}, 19,
     PlasticStress, BilinearPrepare, PlasticEvaluate, PlasticRun, PlasticEnergy, PeakStiffness, 1, PeakBreakPoints},
    {4, "Bi-Linear Hardening Gob",
     {{"Initial Stress", true}, {"Initial Strain", true}, {"Hardening Modulus", true}, {"Gob Height Factor", true},
      {"Poissons Ratio", false}},
     19, BilinearStress, BilinearPrepare, BilinearEvaluate, BilinearRun, BilinearEnergy, BilinearStiffness, kNoPeak,
     nullptr},
    {5, "Strain Hardening Gob",
     {{"Initial Modulus at Zero Stress", true}, {"Final Modulus at Peak Stress", true}, {"Peak Stress", true},
      {"Gob Height Factor", true}, {"Poissons Ratio", false}},
     30, HardeningStress, HardeningPrepare, HardeningEvaluate, HardeningRun, HardeningEnergy, HardeningStiffness,
     kNoPeak, nullptr},
    {6, "Linear Elastic Gob", {{"Elastic Modulus", true}, {"Shear Modulus", false}, {"Gob Height Factor", true}, {}, {}},
     19, LinearGobStress, LinearGobPrepare, LinearGobEvaluate, LinearGobRun, LinearGobEnergy, LinearGobStiffness,
     kNoPeak, nullptr},
};

} // namespace

int MaterialLaw::NumProperties() const
{
    int n = 0;
    while (n < kNumProperties && props[n].name[0] != '\0') ++n;
    return n;
}

const MaterialLaw* LawOfType(int type)
{
    if (type < 1 || type > kNumLawTypes) return nullptr;
    return &kLaws[type - 1];
}

void Divide(const double* a, double d, double* out, int first, int last) { g_divide(a, d, out, first, last); }

std::vector<int> DivideWidths()
{
    std::vector<int> widths;
    for (int w = 2; w <= WidestDivide(); w *= 2) widths.push_back(w);
    return widths;
}

void DivideAtWidth(int width, const double* a, double d, double* out, int first, int last)
{
    DivideOfWidth(width)(a, d, out, first, last);
}

} // namespace tavisk::laws

// Element stress laws: the vertical stress of one in-seam material at one
// strain (convergence over seam thickness), as pure functions of the
// material's five properties P0..P4 and the strain.  Stresses are positive in
// compression.  Every operation is written in the order and association in
// which the result files were validated; do not rearrange them.
#pragma once

#include <cmath>

namespace tavisk::laws {

// Type 1, linear elastic coal: P0 is the modulus.
inline double LinearElasticCoal(const double* p, double e) { return p[0] * e; }

// Type 2, strain-softening coal: up to the peak (P1, P0), down to the residual
// point (P3, P2), then constant.  The peak and residual strains belong to the
// later branch.
inline double StrainSoftening(const double* p, double e)
{
    if (e < p[1]) return p[0] / p[1] * e;
    if (e < p[3]) return (e - p[1]) / (p[3] - p[1]) * (p[2] - p[0]) + p[0];
    return p[2];
}

// Type 3, elastic-plastic coal: up to the peak (P1, P0), then slope P2.
inline double ElasticPlastic(const double* p, double e)
{
    if (e < p[1]) return p[0] / p[1] * e;
    return (e - p[1]) * p[2] + p[0];
}

// Type 4, bi-linear hardening gob: the strain is first divided by the gob
// height factor P3; up to (P1, P0), then slope P2.
inline double BilinearGob(const double* p, double e)
{
    const double g = e / p[3];
    if (g < p[1]) return p[0] / p[1] * g;
    return (g - p[1]) * p[2] + p[0];
}

// Type 5, strain-hardening gob: exponential curve with slope P0 at zero and
// slope P1 where the stress reaches P2; the strain is divided by the gob
// height factor P3.
inline double StrainHardeningGob(const double* p, double e)
{
    const double b = (p[1] - p[0]) / p[2];
    return (std::exp(e / p[3] * b) - 1.0) * (p[0] / b);
}

// Type 6, linear elastic gob: modulus P0, gob height factor P2.
inline double LinearElasticGob(const double* p, double e) { return e / p[2] * p[0]; }

// The law of material type t (1..6) at strain e.  Callers check the type.
inline double ByType(int t, const double* p, double e)
{
    switch (t) {
    case 1: return LinearElasticCoal(p, e);
    case 2: return StrainSoftening(p, e);
    case 3: return ElasticPlastic(p, e);
    case 4: return BilinearGob(p, e);
    case 5: return StrainHardeningGob(p, e);
    default: return LinearElasticGob(p, e);
    }
}

// Mined-out element in roof-floor contact (strain above 1): the stress moves a
// tenth of the way from its previous value towards (e - 1) x E.
inline double MinedOutContact(double e, double modulus, double previous)
{
    return 0.1 * (e - 1.0) * modulus + 0.9 * previous;
}

// A material's law with the quotients and differences that depend only on
// its properties worked out once, for evaluating it at many strains.  Every
// prepared quantity is an operand the law above computes first (P0 / P1 in
// "P0 / P1 x e", P3 - P1 and P2 - P0, b and P0 / b), so Evaluate gives
// bit for bit the value of ByType.
struct Prepared {
    int type = 0;
    double c[7] = {};
};

inline Prepared Prepare(int t, const double* p)
{
    Prepared m;
    m.type = t;
    switch (t) {
    case 1: m.c[0] = p[0]; break;
    case 2:
        m.c[0] = p[0] / p[1];
        m.c[1] = p[1];
        m.c[2] = p[3];
        m.c[3] = p[3] - p[1];
        m.c[4] = p[2] - p[0];
        m.c[5] = p[0];
        m.c[6] = p[2];
        break;
    case 3:
    case 4:
        m.c[0] = p[0] / p[1];
        m.c[1] = p[1];
        m.c[2] = p[2];
        m.c[3] = p[3];
        m.c[5] = p[0];
        break;
    case 5: {
        const double b = (p[1] - p[0]) / p[2];
        m.c[0] = p[0] / b;
        m.c[1] = b;
        m.c[3] = p[3];
        break;
    }
    default:
        m.c[0] = p[0];
        m.c[2] = p[2];
        break;
    }
    return m;
}

inline double Evaluate(const Prepared& m, double e)
{
    const double* c = m.c;
    switch (m.type) {
    case 1: return c[0] * e;
    case 2:
        if (e < c[1]) return c[0] * e;
        if (e < c[2]) return (e - c[1]) / c[3] * c[4] + c[5];
        return c[6];
    case 3:
        if (e < c[1]) return c[0] * e;
        return (e - c[1]) * c[2] + c[5];
    case 4: {
        const double g = e / c[3];
        if (g < c[1]) return c[0] * g;
        return (g - c[1]) * c[2] + c[5];
    }
    case 5: return (std::exp(e / c[3] * c[1]) - 1.0) * c[0];
    default: return e / c[2] * c[0];
    }
}

} // namespace tavisk::laws

// The seam SOR kernel: one Gauss-Seidel sweep with over-relaxation of the
// discrete plate equation of one seam, on plain one-based grids.
//
// The convergence grid w has a ghost border (0..nx+1, 0..ny+1); the stress
// grids are 1..nx by 1..ny.  A sweep runs over columns i = 1..nx (outer) and
// rows j = 1..ny (inner) in place, so the neighbours at i-1 and j-1 already
// carry this sweep's values.  The largest change keeps its sign, and the first
// element in sweep order that reaches the largest magnitude wins a tie.
//
// Two ways to get the element stresses: SweepTwoPass reads a stress grid that
// the caller filled before the sweep; SweepWithLaws evaluates each element's
// law from a per-element material table just before its column is swept.  An
// element's stress depends only on its own convergence at the start of the
// sweep and only its own update reads it, so both give identical numbers.
#pragma once

#include "solver/stress_laws.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace tavisk::sor {

// q = omega / 4, r = 1 - omega, C = 2 / (lambda E) x (width^2 q).
struct Constants {
    double q = 0, r = 0, C = 0;
};

inline Constants MakeConstants(double omega, double lambda, double modulus, double width)
{
    Constants k;
    k.q = omega * 0.25;
    k.r = 1.0 - omega;
    k.C = 2.0 / (lambda * modulus) * (width * width * k.q);
    return k;
}

// The external loads and the element stresses of one seam.
struct Loads {
    double** stress = nullptr;
    double** overburden = nullptr;
    double** mirror = nullptr;
    double** interseam = nullptr;
};

// A fault rectangle (inclusive grid columns and rows).  Parallel to Y: the
// first column of the rectangle loses its east neighbour and the others their
// west neighbour; parallel to X: the first row loses its north neighbour and
// the others their south neighbour.  A lost neighbour is replaced by the
// element's own value before its update.
struct FaultCut {
    bool parallelY = true;
    int xFirst = 0, xLast = -1, yFirst = 0, yLast = -1;
};

// The largest change of a sweep and where it happened.  x and y keep their
// values from sweep to sweep until a sweep finds a change.  `check` stays 0
// while every new convergence is finite and becomes NaN otherwise.
struct Largest {
    double m = 0;
    int x = 0, y = 0;
    double check = 0;
};

// Mirror the edge elements into the ghost border for each edge flag that is
// 1: north, east, south, then west.  Ghosts of other edges are not written.
void ApplySymmetryEdges(double** w, int nx, int ny, int north, int east, int south, int west);

// Per-element material of a seam for SweepWithLaws: kind 1..6 is the material
// type, kMinedOut a mined-out element; props points at the material's P0..P4.
struct LawTable {
    static constexpr unsigned char kMinedOut = 7;
    int nx = 0, ny = 0;
    std::vector<unsigned char> kind;  // (i - 1) * ny + (j - 1)
    std::vector<const double*> props; // same index
};

namespace detail {

// Sweep of one column i.  FaultColumn: some elements of the column are in the
// fault rectangle.
inline void SweepColumn(double* wm, double* wc, double* wp, const double* st, const double* ob,
                        const double* mi, const double* is, int i, int ny, const Constants& k,
                        const FaultCut* fault, double& m, int& X, int& Y, double& check)
{
    const double q = k.q, r = k.r, C = k.C;
    if (fault == nullptr) {
        for (int j = 1; j <= ny; ++j) {
            const double old = wc[j];
            const double nw = q * (wm[j] + wp[j] + wc[j - 1] + wc[j + 1]) + r * old - C * (st[j] - ob[j] - mi[j] - is[j]);
            wc[j] = nw;
            check += nw * 0.0;
            const double d = nw - old;
            if (std::fabs(d) > std::fabs(m)) {
                m = d;
                X = i;
                Y = j;
            }
        }
        return;
    }
    for (int j = 1; j <= ny; ++j) {
        const double old = wc[j];
        double west = wm[j], east = wp[j], south = wc[j - 1], north = wc[j + 1];
        if (j >= fault->yFirst && j <= fault->yLast) {
            if (fault->parallelY) {
                if (i == fault->xFirst) east = old;
                else west = old;
            } else {
                if (j == fault->yFirst) north = old;
                else south = old;
            }
        }
        const double nw = q * (west + east + south + north) + r * old - C * (st[j] - ob[j] - mi[j] - is[j]);
        wc[j] = nw;
        check += nw * 0.0;
        const double d = nw - old;
        if (std::fabs(d) > std::fabs(m)) {
            m = d;
            X = i;
            Y = j;
        }
    }
}

template <class ColumnLaws>
inline void Sweep(double** w, const Loads& g, int nx, int ny, const Constants& k, const FaultCut* fault,
                  Largest& L, ColumnLaws&& laws)
{
    double m = 0.0, check = 0.0;
    int X = L.x, Y = L.y;
    for (int i = 1; i <= nx; ++i) {
        laws(i);
        const bool cut = fault != nullptr && i >= fault->xFirst && i <= fault->xLast;
        SweepColumn(w[i - 1], w[i], w[i + 1], g.stress[i], g.overburden[i], g.mirror[i], g.interseam[i], i, ny, k,
                    cut ? fault : nullptr, m, X, Y, check);
    }
    L.m = m;
    L.x = X;
    L.y = Y;
    L.check = check;
}

} // namespace detail

// One sweep with the element stresses already in g.stress.  fault may be null.
inline void SweepTwoPass(double** w, const Loads& g, int nx, int ny, const Constants& k, const FaultCut* fault,
                         Largest& L)
{
    detail::Sweep(w, g, nx, ny, k, fault, L, [](int) {});
}

// One sweep that first sets each column's element stresses from the table
// (the laws of the material types; the mined-out rule, calling contact(i, j)
// after each element in roof-floor contact) and then sweeps the column.
template <class Contact>
inline void SweepWithLaws(double** w, const Loads& g, int nx, int ny, const Constants& k, const FaultCut* fault,
                          const LawTable& t, double thickness, double modulus, Largest& L, Contact&& contact)
{
    detail::Sweep(w, g, nx, ny, k, fault, L, [&](int i) {
        const std::size_t base = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(t.ny);
        const unsigned char* kind = t.kind.data() + base - 1;
        const double* const* props = t.props.data() + base - 1;
        const double* wc = w[i];
        double* st = g.stress[i];
        for (int j = 1; j <= t.ny; ++j) {
            const double e = wc[j] / thickness;
            const double* p = props[j];
            switch (kind[j]) {
            case 1: st[j] = laws::LinearElasticCoal(p, e); break;
            case 2: st[j] = laws::StrainSoftening(p, e); break;
            case 3: st[j] = laws::ElasticPlastic(p, e); break;
            case 4: st[j] = laws::BilinearGob(p, e); break;
            case 5: st[j] = laws::StrainHardeningGob(p, e); break;
            case 6: st[j] = laws::LinearElasticGob(p, e); break;
            default:
                if (e <= 1.0) {
                    st[j] = 0.0;
                } else {
                    st[j] = laws::MinedOutContact(e, modulus, st[j]);
                    contact(i, j);
                }
                break;
            }
        }
    });
}

} // namespace tavisk::sor

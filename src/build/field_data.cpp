#include "build/field_data.h"

#include "core/material_laws.h"

#include <algorithm>
#include <cmath>

namespace tavisk::build {

// ---- coal ----------------------------------------------------------------------------

double RibGradientStress(double strength, double x, double seamHeight)
{
    return strength * (0.64 + 2.16 * x / seamHeight);
}

double DefaultCoreLimit(double strength, double seamHeight)
{
    return RibGradientStress(strength, 4 * seamHeight, seamHeight);
}

double SofteningDepth(double seamHeight) { return seamHeight / 6; }

namespace {

// Means over one element of the capped gradient and of the residual stress
// r(x) sigma(x).  A band element [x0, x1] weighs every x alike; a diagonal
// one weighs x = min(u, v) of its square by 2 (x1 - x) / w^2.  Between the
// kinks (the softening depth and the cap) every integrand is a cubic at
// most, so Simpson's rule on each piece is exact.
struct ElementMeans {
    double peak = 0, residual = 0;
};

ElementMeans MeanOverElement(const CoalFieldData& coal, double limit, double x0, double x1, bool diagonal)
{
    const double h = coal.seamHeight, xc = SofteningDepth(h);
    const double xl = (limit / coal.strength - 0.64) / 2.16 * h; // where the gradient reaches the limit
    const double r0 = coal.softening ? coal.residual : 1;
    auto weight = [&](double x) { return diagonal ? 2 * (x1 - x) : 1.0; };
    auto peak = [&](double x) { return std::min(RibGradientStress(coal.strength, x, h), limit); };
    auto ratio = [&](double x) { return x < xc ? r0 + (1 - r0) * x / xc : 1.0; };
    std::vector<double> cuts{x0};
    for (double k : {xc, xl})
        if (k > x0 && k < x1) cuts.push_back(k);
    cuts.push_back(x1);
    std::sort(cuts.begin(), cuts.end());
    ElementMeans m;
    double total = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double a = cuts[i], b = cuts[i + 1], c = (a + b) / 2, f = (b - a) / 6;
        total += f * (weight(a) + 4 * weight(c) + weight(b));
        m.peak += f * (weight(a) * peak(a) + 4 * weight(c) * peak(c) + weight(b) * peak(b));
        m.residual += f * (weight(a) * ratio(a) * peak(a) + 4 * weight(c) * ratio(c) * peak(c) +
                           weight(b) * ratio(b) * peak(b));
    }
    m.peak /= total;
    m.residual /= total;
    return m;
}

// The law of one graded element.  `skin`: the element reaches into the
// unconfined skin of the rib.
CoalLaw ElementLaw(const CoalFieldData& coal, const ElementMeans& m, bool skin)
{
    const double peakStrain = m.peak / coal.modulus;
    CoalLaw law;
    if (coal.softening && skin && m.residual < m.peak) {
        law.type = 2;
        law.values = {m.peak, peakStrain, m.residual, coal.residualStrainRatio * peakStrain, coal.poissonsRatio};
        return law;
    }
    const double slope = coal.softening ? 0.0 : coal.plasticModulus;
    law.values = {m.peak, peakStrain, slope, coal.poissonsRatio, 0};
    return law;
}

} // namespace

GradedCoal GradeCoal(const CoalFieldData& coal, double element)
{
    const double h = coal.seamHeight;
    const double limit = coal.coreLimit > 0 ? coal.coreLimit : DefaultCoreLimit(coal.strength, h);
    const double xl = (limit / coal.strength - 0.64) / 2.16 * h;
    const double xc = SofteningDepth(h);
    GradedCoal out;
    double coreStress = limit;
    // Rings while a ring starts short of the limit; with a cap on the rings
    // the core takes the mean of the next ring, so that no element is
    // stronger than the rule makes it.
    for (int i = 1;; ++i) {
        const double x0 = (i - 1) * element, x1 = i * element;
        if (i > 1 && x0 >= xl) break;
        const ElementMeans band = MeanOverElement(coal, limit, x0, x1, false);
        if (coal.maxRings > 0 && i > coal.maxRings) {
            coreStress = band.peak;
            break;
        }
        ElementMeans diag = MeanOverElement(coal, limit, x0, x1, true);
        if (i == 1 && coal.cornerConfinement > 0) {
            const double s = std::min(band.peak, RibGradientStress(coal.strength, coal.cornerConfinement * element / 2, h));
            diag.residual *= s / diag.peak;
            diag.peak = s;
        }
        out.rings.push_back(ElementLaw(coal, band, x0 < xc));
        out.diagonals.push_back(ElementLaw(coal, diag, x0 < xc));
    }
    const double coreSlope = coal.coreModulusGiven ? coal.corePlasticModulus
                                                   : (coal.softening ? 0.0 : coal.plasticModulus);
    out.core.type = 3;
    out.core.values = {coreStress, coreStress / coal.modulus, coreSlope, coal.poissonsRatio, 0};
    return out;
}

// ---- gob -------------------------------------------------------------------------------

double HyperbolicGobStress(double e0, double maxStrain, double strain)
{
    return e0 * strain / (1 - strain / maxStrain);
}

double InitialModulusFromFinal(double finalModulus, double maxStrain, double stress)
{
    // Tangent modulus at stress s: (E0 em + s)^2 / (E0 em^2).  With u = E0 em:
    // u^2 + (2 s - Ef em) u + s^2 = 0; the smaller root is the soft initial
    // gob (u < s), the other a curve stiff from the start.
    const double p = finalModulus * maxStrain - 2 * stress;
    const double disc = p * p - 4 * stress * stress;
    if (p <= 0 || disc < 0) return 0;
    return (p - std::sqrt(disc)) / 2 / maxStrain;
}

namespace {

struct Samples {
    std::vector<double> strain, stress;
};

// Minimises a fit's largest relative error over one scalar parameter by a log grid
// and a golden-section refinement around its best point.
template <class Cost>
double MinimiseLog(Cost cost, double lo, double hi)
{
    constexpr int kGrid = 240;
    double best = lo, bestCost = cost(lo);
    const double step = std::log(hi / lo) / kGrid;
    for (int k = 1; k <= kGrid; ++k) {
        const double v = lo * std::exp(step * k);
        if (const double c = cost(v); c < bestCost) bestCost = c, best = v;
    }
    double a = best * std::exp(-step), b = best * std::exp(step);
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int k = 0; k < 100; ++k) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (cost(c) < cost(d)) b = d;
        else a = c;
    }
    const double mid = (a + b) / 2;
    return cost(mid) < bestCost ? mid : best;
}

// The factor a minimising max |a g_k / s_k - 1|: the ratios g_k / s_k
// scaled so that the smallest and the largest miss by the same amount.
double BestScale(const std::vector<double>& g, const std::vector<double>& s)
{
    double lo = g[0] / s[0], hi = lo;
    for (std::size_t k = 1; k < g.size(); ++k) lo = std::min(lo, g[k] / s[k]), hi = std::max(hi, g[k] / s[k]);
    return 2 / (lo + hi);
}

double MaxRelativeError(const std::vector<double>& fit, const std::vector<double>& s)
{
    double worst = 0;
    for (std::size_t k = 0; k < fit.size(); ++k) worst = std::max(worst, std::abs(fit[k] / s[k] - 1));
    return worst;
}

// Strain-hardening gob: sigma = (a / beta)(exp(beta eps) - 1) in gob strain;
// the peak stress (where the slope is the final modulus) is the cover stress.
std::array<double, 5> FitHardening(const Samples& p, double cover, double heightFactor, double poisson)
{
    auto shape = [&](double beta) {
        std::vector<double> g;
        for (double e : p.strain) g.push_back((std::exp(beta * e) - 1) / beta);
        return g;
    };
    auto cost = [&](double beta) {
        std::vector<double> g = shape(beta);
        const double a = BestScale(g, p.stress);
        for (double& v : g) v *= a;
        return MaxRelativeError(g, p.stress);
    };
    const double span = p.strain.back();
    const double beta = MinimiseLog(cost, 1e-3 / span, 1e3 / span);
    const double a = BestScale(shape(beta), p.stress);
    return {a, a + beta * cover, cover, heightFactor, poisson};
}

// Bi-linear gob: through (eps1, s1), then slope H; for a given eps1, s1 and H
// solve a 2 x 2 least-squares problem of the relative errors (H held at 0 if
// it comes out negative: gob does not soften); eps1 minimises the largest.
std::array<double, 5> FitBilinear(const Samples& p, double heightFactor, double poisson)
{
    auto solve = [&](double e1, double& s1, double& H) {
        double aa = 0, ab = 0, bb = 0, ra = 0, rb = 0;
        for (std::size_t k = 0; k < p.strain.size(); ++k) {
            const double w = 1 / p.stress[k];
            const double phi = std::min(p.strain[k] / e1, 1.0) * w, psi = std::max(p.strain[k] - e1, 0.0) * w;
            aa += phi * phi, ab += phi * psi, bb += psi * psi, ra += phi, rb += psi;
        }
        const double det = aa * bb - ab * ab;
        s1 = det > 0 ? (ra * bb - rb * ab) / det : ra / aa;
        H = det > 0 ? (aa * rb - ab * ra) / det : 0;
        if (H < 0 || det <= 0) H = 0, s1 = ra / aa;
    };
    auto cost = [&](double e1) {
        double s1 = 0, H = 0;
        solve(e1, s1, H);
        std::vector<double> fit;
        for (double e : p.strain) fit.push_back(e < e1 ? s1 / e1 * e : (e - e1) * H + s1);
        return MaxRelativeError(fit, p.stress);
    };
    const double span = p.strain.back();
    const double e1 = MinimiseLog(cost, 1e-3 * span, span);
    double s1 = 0, H = 0;
    solve(e1, s1, H);
    return {s1, e1, H, heightFactor, poisson};
}

std::array<double, 5> FitLinear(const Samples& p, double heightFactor)
{
    const double E = BestScale(p.strain, p.stress);
    return {E, 0, heightFactor, 0, 0};
}

} // namespace

GobFit FitGob(const GobFieldData& gob)
{
    GobFit f;
    f.type = gob.type;
    f.e0 = gob.initialModulus;
    f.maxStrain = (gob.bulking - 1) / gob.bulking;
    f.heightFactor = 1 / f.maxStrain;
    // The strain at which the curve reaches the cover stress.
    f.coverStrain = gob.coverStress * f.maxStrain / (f.e0 * f.maxStrain + gob.coverStress);
    Samples p;
    for (int k = 1; k <= kGobSamples; ++k) {
        p.strain.push_back(f.coverStrain * k / kGobSamples);
        p.stress.push_back(HyperbolicGobStress(f.e0, f.maxStrain, p.strain.back()));
    }
    if (gob.type == 4) f.values = FitBilinear(p, f.heightFactor, gob.poissonsRatio);
    else if (gob.type == 6) f.values = FitLinear(p, f.heightFactor);
    else f.values = FitHardening(p, gob.coverStress, f.heightFactor, gob.poissonsRatio);
    // The errors of the law as the engine evaluates it, at the seam strain
    // of each sample (gob strain times the height factor).
    const laws::MaterialLaw* law = laws::LawOfType(gob.type);
    double sum = 0;
    for (std::size_t k = 0; k < p.strain.size(); ++k) {
        const double s = law->stress(f.values.data(), p.strain[k] * f.heightFactor);
        const double err = std::abs(s / p.stress[k] - 1);
        f.maxError = std::max(f.maxError, err);
        sum += err * err;
        f.fitted.push_back(s);
    }
    f.rmsError = std::sqrt(sum / static_cast<double>(p.strain.size()));
    f.strains = p.strain;
    f.curve = p.stress;
    return f;
}

} // namespace tavisk::build

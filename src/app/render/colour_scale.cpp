#include "app/render/colour_scale.h"

#include <algorithm>
#include <cmath>

namespace {

struct Stop {
    double t;
    int r, g, b;
};

QColor Interpolate(const Stop* stops, int n, double t)
{
    if (!(t > stops[0].t)) return QColor(stops[0].r, stops[0].g, stops[0].b);
    if (t >= stops[n - 1].t) return QColor(stops[n - 1].r, stops[n - 1].g, stops[n - 1].b);
    int k = 1;
    while (stops[k].t < t) ++k;
    const Stop& a = stops[k - 1];
    const Stop& b = stops[k];
    const double u = (t - a.t) / (b.t - a.t);
    auto mix = [u](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * u)); };
    return QColor(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

} // namespace

QColor Viridis(double t)
{
    // Viridis sampled at ten equally spaced points.
    static const Stop stops[] = {
        {0.0 / 9, 0x44, 0x01, 0x54}, {1.0 / 9, 0x48, 0x28, 0x78}, {2.0 / 9, 0x3E, 0x4A, 0x89},
        {3.0 / 9, 0x31, 0x68, 0x8E}, {4.0 / 9, 0x26, 0x82, 0x8E}, {5.0 / 9, 0x1F, 0x9E, 0x89},
        {6.0 / 9, 0x35, 0xB7, 0x79}, {7.0 / 9, 0x6D, 0xCD, 0x59}, {8.0 / 9, 0xB4, 0xDE, 0x2C},
        {9.0 / 9, 0xFD, 0xE7, 0x25},
    };
    if (std::isnan(t)) t = 0;
    return Interpolate(stops, 10, std::clamp(t, 0.0, 1.0));
}

QColor SafetyFactorColour(double factor, double maxFactor)
{
    // Below 1: the red half of the red-blue diverging scheme, ending at a
    // clearly red tint just below 1 so that a factor of 0.95 does not pass for
    // neutral.  From 1 up: neutral, then the blue half up to maxFactor.
    static const Stop below[] = {
        {0.0, 0x67, 0x00, 0x1F}, {0.4, 0xB2, 0x18, 0x2B}, {0.7, 0xD6, 0x60, 0x4D}, {1.0, 0xF4, 0xA5, 0x82},
    };
    static const Stop above[] = {
        {0.0, 0xF7, 0xF7, 0xF7}, {0.15, 0xD1, 0xE5, 0xF0}, {0.4, 0x92, 0xC5, 0xDE},
        {0.65, 0x43, 0x93, 0xC3}, {1.0, 0x21, 0x66, 0xAC},
    };
    if (std::isnan(factor)) return NoValueColour();
    if (factor < 1.0) return Interpolate(below, 4, std::max(factor, 0.0));
    const double span = maxFactor > 1.0 ? maxFactor - 1.0 : 1.0;
    return Interpolate(above, 5, (factor - 1.0) / span);
}

QColor MinedColour() { return QColor(0x4D, 0x4D, 0x4D); }

QColor NoFactorColour() { return QColor(0xB3, 0xB3, 0xB3); }

QColor NoValueColour() { return QColor(0xD9, 0xD9, 0xD9); }

std::vector<double> NiceTicks(double lo, double hi, int maxTicks)
{
    std::vector<double> ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || maxTicks < 1) return ticks;
    if (hi < lo) std::swap(lo, hi);
    if (hi == lo) {
        ticks.push_back(lo);
        return ticks;
    }
    const double rough = (hi - lo) / maxTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * magnitude;
        if (step >= rough) break;
    }
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (int k = 0;; ++k) {
        double v = first + k * step;
        if (v > hi + step * 1e-9) break;
        if (std::fabs(v) < step * 1e-9) v = 0.0; // no "-0" or "1e-17"
        ticks.push_back(v);
    }
    return ticks;
}

QString TickText(double value, int digits)
{
    if (value == 0.0) return QStringLiteral("0");
    return QString::number(value, 'g', digits);
}

QColor DivergingColour(double t)
{
    // ColorBrewer's RdBu end points (#2166AC, #B2182B) through white, so an
    // unchanged element is white and the sign of a change reads at a glance.
    if (!(t >= 0.0)) t = 0.0;
    if (t > 1.0) t = 1.0;
    const double lo[3] = {0x21, 0x66, 0xAC}, hi[3] = {0xB2, 0x18, 0x2B};
    const double* end = t < 0.5 ? lo : hi;
    const double f = t < 0.5 ? (0.5 - t) / 0.5 : (t - 0.5) / 0.5;
    auto mix = [&](int i) { return static_cast<int>(std::lround(255.0 + (end[i] - 255.0) * f)); };
    return QColor(mix(0), mix(1), mix(2));
}

#include "calibrate/abutment_rules.h"

#include "core/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tavisk::calibrate {

double FeetPerUnit(const char* unit)
{
    if (std::strcmp(unit, "in") == 0) return 1.0 / 12.0;
    if (std::strcmp(unit, "m") == 0) return 1.0 / 0.3048;
    return 1.0;
}

double EmpiricalExtentFeet(double depthFeet) { return 5.0 * std::sqrt(depthFeet); }

namespace {
double TanBeta(double betaDegrees) { return std::tan(betaDegrees * std::numbers::pi / 180.0); }
} // namespace

bool Supercritical(double depth, double panelWidth, double betaDegrees)
{
    return panelWidth / 2 >= depth * TanBeta(betaDegrees);
}

double GobLoadShareRule(double depth, double panelWidth, double betaDegrees)
{
    const double t = TanBeta(betaDegrees);
    // Per side: the cover load over the half panel is H W / 2 (times gamma);
    // the gob carries what lies above the abutment-angle line.
    const double half = depth * panelWidth / 2;
    const double gob = Supercritical(depth, panelWidth, betaDegrees) ? half - depth * depth * t / 2
                                                                     : panelWidth * panelWidth / (8 * t);
    return gob / half;
}

AbutmentMeasures MeasureAbutment(const std::vector<double>& gob, const std::vector<double>& coal, double width,
                                 double sigma0)
{
    if (gob.empty() || coal.empty())
        throw FatalError("the calibration section has no " + std::string(gob.empty() ? "gob" : "solid coal") +
                             " elements: the panel or the coal beside it is narrower than one element\n",
                         1);
    AbutmentMeasures m;
    double gobSum = 0;
    for (double s : gob) gobSum += s;
    m.gobLoad = gobSum * width;
    m.gobShare = gobSum / (static_cast<double>(gob.size()) * sigma0);

    double total = 0;
    for (double s : coal) total += s - sigma0;
    m.abutmentLoad = total * width;
    m.peakStress = *std::max_element(coal.begin(), coal.end());
    if (!(total > 0))
        throw FatalError("the solid coal carries no side-abutment load (its stresses do not exceed the in-situ "
                             "stress on the whole), so no abutment extent can be measured\n",
                         1);
    // The first element edge-to-edge segment in which the cumulative excess
    // reaches 90 % of the total; linear within the element.
    const double target = 0.9 * total;
    double cumulative = 0;
    for (std::size_t i = 0; i < coal.size(); ++i) {
        const double e = coal[i] - sigma0;
        if (e > 0 && cumulative + e >= target) {
            m.extent = (static_cast<double>(i) + (target - cumulative) / e) * width;
            return m;
        }
        cumulative += e;
    }
    m.extent = static_cast<double>(coal.size()) * width; // reached only through rounding at the far end
    return m;
}

} // namespace tavisk::calibrate

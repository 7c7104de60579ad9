// The calibration's report text and its abutment profile.
#include "calibrate/calibrate.h"

#include "calibrate/plausible_ranges.h"
#include "core/material_laws.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace tavisk::calibrate {

namespace {

std::string Num(double v, int digits = 4)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    return buffer;
}

// A value of a range: whole numbers from 1000 up, without an exponent.
std::string Plain(double v)
{
    if (!(std::fabs(v) >= 1000) || !std::isfinite(v)) return Num(v);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
    return buffer;
}

std::string Signed(double relative)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%+.2f %%", 100 * relative);
    return buffer;
}

std::string Row(const std::string& label, const std::string& text)
{
    std::string row = "  " + label;
    row.resize(std::max<std::size_t>(row.size() + 1, 26), ' ');
    return row + text + "\n";
}

std::string Heading(const CalibrationResult& r)
{
    const Section& s = r.section;
    const std::string u = " " + s.base.units.length;
    std::string text = "Calibration of " + s.base.path + ": a " + Num(UserLength(s, s.ModelledPanelWidth())) + u +
                       " panel at " + Num(UserLength(s, s.depth)) + u + " depth in a " +
                       Num(UserLength(s, s.height)) + u + " seam\n";
    text += "  section: " + std::to_string(s.gobElements) + " gob and " + std::to_string(s.CoalElements()) +
            " coal elements of " + Num(UserLength(s, s.element)) + u + " (coal \"" +
            s.base.materials[static_cast<std::size_t>(s.coal)].name + "\", gob \"" +
            s.base.materials[static_cast<std::size_t>(s.gob)].name + "\"), in-situ stress " +
            Num(UserStress(s, s.sigma0)) + " " + s.base.units.stress + "\n";
    return text;
}

std::string Targets(const CalibrationResult& r)
{
    const Section& s = r.section;
    const std::string u = " " + s.base.units.length;
    std::string text = "Targets:\n";
    text += Row("side-abutment extent", Num(UserLength(s, r.targetExtent)) + u +
                                            (r.extentFromRule ? " (5 sqrt(H) ft, H the depth in ft)" : " (given)") +
                                            "; measured as the width from the rib that holds 90 % of the "
                                            "side-abutment load");
    text += Row("gob load", Num(100 * r.targetGobShare, 3) + " % of the cover load over the panel" +
                                (r.gobShareFromRule
                                     ? std::string(r.supercritical ? " (abutment angle, supercritical panel)"
                                                                   : " (abutment angle, subcritical panel)")
                                     : std::string(" (given)")));
    return text;
}

std::string Reached(const CalibrationResult& r)
{
    const Section& s = r.section;
    const AbutmentMeasures& m = r.best.measures;
    const std::string u = " " + s.base.units.length, su = " " + s.base.units.stress;
    std::string text = r.converged ? "Reached, within " + Num(100 * r.tolerance, 3) + " % after " +
                                         std::to_string(r.runs) + " runs:\n"
                                   : "NOT CONVERGED after " + std::to_string(r.runs) + " runs: " + r.why +
                                         ".\nBest values reached (nothing written):\n";
    text += Row("side-abutment extent", Num(UserLength(s, m.extent)) + u);
    text += Row("gob load", Num(100 * m.gobShare, 3) + " %");
    text += Row("side-abutment load", Num(UserStress(s, m.abutmentLoad) / s.base.units.lengthToFile) + su + " x" + u +
                                          " (per unit length of panel), peak stress " + Num(UserStress(s, m.peakStress)) + su);
    text += Row("lamination", Num(UserLength(s, r.best.lamination)) + u + " (the description has " +
                                  Num(UserLength(s, s.base.layerThickness)) + u + ")");
    const build::Material gob = ScaledGob(s, r.best.gobFactor);
    std::string values;
    const build::LawInfo& info = build::LawOfType(gob.type);
    for (std::size_t v = 0; v < gob.values.size(); ++v)
        if (info.kinds[v] == build::ValueKind::stress && laws::LawOfType(gob.type)->props[v].used)
            values += (values.empty() ? "" : ", ") + info.values[v] + " = " + Num(UserStress(s, gob.values[v])) + su;
    const std::string curve = s.fieldGob ? "gob curve E0 = " + Num(UserStress(s, s.fieldGob->initialModulus * r.best.gobFactor)) +
                                               su + ", fitted as " + values
                                         : values;
    text += Row("gob \"" + gob.name + "\"", "stiffness x" + Num(r.best.gobFactor) + " the description's: " + curve);
    return text;
}

std::string Ranges(const CalibrationResult& r)
{
    const Section& s = r.section;
    const SearchRanges& g = r.ranges;
    const std::string u = " " + s.base.units.length, su = " " + s.base.units.stress;
    std::string text = "Plausible ranges (the search keeps within them):\n";
    text += Row("lamination", Num(UserLength(s, g.laminationLow), 3) + " to " + Num(UserLength(s, g.laminationHigh), 3) + u +
                                  " (" + Num(kLaminationFeet.low) + " to " + Num(kLaminationFeet.high) +
                                  " ft at a rock-to-coal modulus ratio of " + Num(kReferenceModulusRatio) + " and a " +
                                  Num(kReferenceSeamFeet) + " ft seam, scaled to a ratio of " + Num(g.modulusRatio, 3) +
                                  " and a " + Num(g.seamFeet, 3) + " ft seam)");
    if (g.gobJudged)
        text += Row("gob initial modulus", Plain(UserStress(s, g.gobLow)) + " to " + Plain(UserStress(s, g.gobHigh)) +
                                               su + " (caved rock of " + Num(kRockStrengthMPa.low) + " to " +
                                               Num(kRockStrengthMPa.high) + " MPa at bulking factor " +
                                               Num(g.bulking, 3) + "; the description has " +
                                               Plain(UserStress(s, g.gobModulus)) + su + ")");
    else
        text += Row("gob stiffness", "x" + Num(g.factorLow) + " to x" + Num(g.factorHigh) +
                                         " the description's (no bulking factor: the gob's height factor is not above 1, "
                                         "so its initial modulus is not judged)");
    return text;
}

// The gob of the best run against what is observed over caved panels.
std::string Checks(const CalibrationResult& r)
{
    const Section& s = r.section;
    const SearchRanges& g = r.ranges;
    const std::vector<double>& gob = r.best.gobStress;
    if (gob.empty()) return "";
    const std::string u = " " + s.base.units.length, su = " " + s.base.units.stress;
    std::string text = r.converged ? "Checks of the calibrated section:\n" : "Checks of the best section reached:\n";
    // Closure at the centre line against the seam height and, through the
    // height factor, the caved rock's largest strain (b - 1) / b.
    const double closure = r.best.centreClosure, ratio = closure / s.height;
    std::string line = Num(UserLength(s, closure), 3) + u + ", " + Num(100 * ratio, 3) + " % of the " +
                       Num(UserLength(s, s.height), 3) + u + " seam";
    if (g.bulking > 1) {
        const double largest = (g.bulking - 1) / g.bulking;
        line += "; caved-rock strain " + Num(ratio * largest, 3) + " of at most " + Num(largest, 3) + " (bulking factor " +
                Num(g.bulking, 3) + ")";
    }
    if (!(ratio < 1)) line += ": IMPLAUSIBLE, the gob is closed beyond its largest strain (the gob is too soft)";
    text += Row("gob closure at centre", line);
    // Stress at the centre line against the cover stress.
    const double centre = gob.front() / s.sigma0;
    line = Num(UserStress(s, gob.front())) + su + ", " + Num(100 * centre, 3) + " % of the cover stress " +
           Num(UserStress(s, s.sigma0)) + su;
    if (r.supercritical)
        line += centre < 0.9 || centre > 1.1 ? ": a supercritical panel's gob carries about the cover stress at its centre"
                                             : " (a supercritical panel's gob carries about the cover stress there)";
    else
        line += " (a subcritical panel's gob stays below the cover stress)";
    text += Row("gob stress at centre", line);
    // Where the gob, from the rib inwards, reaches the cover stress
    // (linear between element centres).
    const double e = s.element, depth = s.depth;
    std::optional<double> reach;
    for (std::size_t k = 0; k < gob.size(); ++k) {
        const std::size_t i = gob.size() - 1 - k; // k-th element from the rib
        if (gob[i] < s.sigma0) continue;
        double at = (static_cast<double>(k) + 0.5) * e;
        if (k > 0 && gob[i] > gob[i + 1]) at -= e * (gob[i] - s.sigma0) / (gob[i] - gob[i + 1]);
        reach = at;
        break;
    }
    if (reach)
        line = Num(UserLength(s, *reach), 3) + u + " from the rib = " + Num(*reach / depth, 2) +
               " H (published: about 0.3 H)";
    else
        line = "not within the half panel (" + Num(UserLength(s, gob.size() * e), 3) + u + " = " +
               Num(static_cast<double>(gob.size()) * e / depth, 2) + " H; published: about 0.3 H)";
    text += Row("gob at cover stress", line);
    return text;
}

std::string SensitivityTable(const CalibrationResult& r)
{
    if (r.sensitivity.empty()) return "";
    std::string text = "Sensitivity (change of each measure for a 10 % change of each parameter):\n";
    text += "  parameter        change    extent     gob load\n";
    const AbutmentMeasures& m = r.best.measures;
    for (const SensitivityRun& s : r.sensitivity) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-16s %-9s %-10s %s\n", s.parameter == 0 ? "lamination" : "gob stiffness",
                      Signed(s.change).c_str(), Signed(s.run.measures.extent / m.extent - 1).c_str(),
                      Signed(s.run.measures.gobShare / m.gobShare - 1).c_str());
        text += line;
    }
    return text;
}

} // namespace

std::string CalibrationReport(const CalibrationResult& r)
{
    return Heading(r) + Targets(r) + Ranges(r) + Reached(r) + Checks(r) + SensitivityTable(r);
}

Profile AbutmentProfile(const CalibrationResult& r)
{
    const Section& s = r.section;
    Profile p;
    p.modelTitle = "Side abutment of the calibrated section";
    p.column = "Vertical stress";
    p.unit = s.base.units.stress;
    p.lengthUnit = s.base.units.length;
    p.seam = 1;
    p.steps = {1};
    p.curveLabels = {r.converged ? "calibrated" : "best reached"};
    p.subtitle = "Vertical stress across the rib: gob (left of 0) and solid coal (right)";
    p.distanceLabel = "Distance from the rib";
    const double e = UserLength(s, s.element);
    auto add = [&](double distance, double stress) {
        ProfileSample sample;
        sample.distance = distance;
        sample.x = distance;
        sample.values = {UserStress(s, stress)};
        p.samples.push_back(sample);
    };
    // Each element's value over its width: a step curve, as the calculation
    // has one stress per element.
    const std::vector<double>& gob = r.best.gobStress;
    for (std::size_t i = 0; i < gob.size(); ++i) {
        const double left = -static_cast<double>(gob.size() - i) * e;
        add(left, gob[i]);
        add(left + e, gob[i]);
    }
    const std::vector<double>& coal = r.best.coalStress;
    for (std::size_t i = 0; i < coal.size(); ++i) {
        add(static_cast<double>(i) * e, coal[i]);
        add(static_cast<double>(i + 1) * e, coal[i]);
    }
    p.marks.push_back(ProfileMark{false, UserStress(s, s.sigma0), "in-situ stress"});
    p.marks.push_back(ProfileMark{true, UserLength(s, r.best.measures.extent), "extent (90 % of the abutment load)"});
    p.marks.push_back(ProfileMark{true, UserLength(s, r.targetExtent), "target extent"});
    p.marks.push_back(ProfileMark{true, 0, "rib"});
    return p;
}

} // namespace tavisk::calibrate

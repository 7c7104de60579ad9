#include "calibrate/calibrate.h"

#include "calibrate/plausible_ranges.h"
#include "core/fatal_error.h"
#include "core/material_laws.h"
#include "core/run_interrupted.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace tavisk::calibrate {

double UserLength(const Section& s, double fileLength) { return fileLength / s.base.units.lengthToFile; }
double UserStress(const Section& s, double fileStress) { return fileStress / s.base.units.stressToFile; }

namespace {

std::string Num(double v, int digits = 4)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    return buffer;
}

std::string Percent(double share) { return Num(100 * share, 3) + " %"; }

// A private working folder for the section's files, removed with its files.
class WorkFolder {
public:
    WorkFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavisk-calibrate-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw FatalError("cannot make a working folder for the calibration runs in " +
                                 std::filesystem::temp_directory_path().string() + "\n",
                             1);
        m_path = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

using Vec2 = std::array<double, 2>;
using Mat2 = std::array<Vec2, 2>; // [measure][parameter]

// The search's state: every run goes through Evaluate, which logs it and
// keeps the best one.
class Search {
public:
    Search(const CalibrationRequest& r, CalibrationResult& result, const CalibrationLog& log, const std::string& folder)
        : m_request(r), m_result(result), m_log(log), m_folder(folder)
    {
        const SearchRanges& g = result.ranges;
        m_low = {std::log(g.laminationLow), std::log(g.factorLow)};
        m_high = {std::log(g.laminationHigh), std::log(g.factorHigh)};
    }

    // The description's values, within the ranges.
    Vec2 Start() const
    {
        const double t = std::log(m_result.section.base.layerThickness);
        return {std::clamp(t, m_low[0], m_high[0]), std::clamp(0.0, m_low[1], m_high[1])};
    }

    struct Point {
        Vec2 p;       // ln t, ln k
        Vec2 y;       // ln D90, gob share
        double misfit;
        SectionRun run;
    };

    Point Evaluate(const Vec2& p)
    {
        if (m_result.runs >= m_request.maxRuns) throw Stop{"the search used all " + std::to_string(m_request.maxRuns) +
                                                           " runs allowed (--max-runs) without meeting both targets"};
        const SectionRun run = RunSection(m_result.section, std::exp(p[0]), std::exp(p[1]), m_folder);
        ++m_result.runs;
        Point point{p, {std::log(run.measures.extent), run.measures.gobShare}, 0, run};
        point.misfit = Misfit(point.y);
        Log(point);
        if (m_result.runs == 1 || Better(point, Point{{}, Measures(m_result.best), Misfit(Measures(m_result.best)), {}}))
            m_result.best = run;
        return point;
    }

    Vec2 Residual(const Vec2& y) const
    {
        const double tol = m_result.tolerance;
        return {(y[0] - std::log(m_result.targetExtent)) / std::log(1 + tol),
                (y[1] - m_result.targetGobShare) / (tol * m_result.targetGobShare)};
    }
    double Misfit(const Vec2& y) const
    {
        const Vec2 r = Residual(y);
        return std::max(std::fabs(r[0]), std::fabs(r[1]));
    }
    static Vec2 Measures(const SectionRun& run) { return {std::log(run.measures.extent), run.measures.gobShare}; }

    // Finite differences of both measures for a 10 % change of each parameter.
    Mat2 Jacobian(const Point& at)
    {
        Mat2 j{};
        const double h = std::log(1.1);
        for (int i = 0; i < 2; ++i) {
            Vec2 p = at.p;
            const double step = p[i] + h <= m_high[i] ? h : -h;
            p[i] += step;
            const Point q = Evaluate(p);
            for (int m = 0; m < 2; ++m) j[m][i] = (q.y[m] - at.y[m]) / step;
        }
        return j;
    }

    // The Newton step towards the targets, limited to a factor of 4, within
    // the bounds.  A parameter on a bound that the step would push beyond
    // it stays there, and the other one alone is fitted (least squares in
    // the tolerances' scale).  Throws Stop when the bounds leave no step:
    // the best fit lies on a bound, and what it wanted is noted.
    Vec2 Step(const Mat2& j, const Point& at)
    {
        const Vec2 want = {std::log(m_result.targetExtent) - at.y[0], m_result.targetGobShare - at.y[1]};
        const double det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
        if (!(std::fabs(det) > 1e-12 * (std::fabs(j[0][0] * j[1][1]) + std::fabs(j[0][1] * j[1][0]))))
            throw Stop{"the two measures do not respond independently to the two parameters"};
        Vec2 d = {(j[1][1] * want[0] - j[0][1] * want[1]) / det, (j[0][0] * want[1] - j[1][0] * want[0]) / det};
        m_pinned = false;
        std::vector<BoundHit> hits; // the ln of the wanted value, made a value for the message
        for (int i = 0; i < 2; ++i)
            if ((at.p[i] <= m_low[i] && d[i] < 0) || (at.p[i] >= m_high[i] && d[i] > 0))
                hits.push_back(BoundHit{i, at.p[i] + d[i]});
        m_result.bounds = hits;
        if (hits.size() == 2) throw Stop{"bound"};
        const int pinned = hits.empty() ? -1 : hits.front().parameter;
        if (pinned >= 0) {
            const int free = 1 - pinned;
            const Vec2 scale = {1 / std::log(1 + m_result.tolerance), 1 / (m_result.tolerance * m_result.targetGobShare)};
            double num = 0, den = 0;
            for (int m = 0; m < 2; ++m) {
                num += scale[m] * scale[m] * j[m][free] * want[m];
                den += scale[m] * scale[m] * j[m][free] * j[m][free];
            }
            d[pinned] = 0;
            d[free] = den > 0 ? num / den : 0;
            m_pinned = true;
        }
        const double limit = std::log(4.0);
        const double largest = std::max(std::fabs(d[0]), std::fabs(d[1]));
        if (largest > limit) d = {d[0] * limit / largest, d[1] * limit / largest};
        for (int i = 0; i < 2; ++i) d[i] = std::clamp(at.p[i] + d[i], m_low[i], m_high[i]) - at.p[i];
        // Nothing left to move: the fit is as good as the bounds allow.
        if (std::fabs(d[0]) < 1e-4 && std::fabs(d[1]) < 1e-4) {
            if (pinned < 0) throw Stop{"the step towards the targets is blocked by the bounds"};
            throw Stop{"bound"};
        }
        return d;
    }

    struct Stop {
        std::string why;
    };

    // Whether `next` improves on `at`: a lower misfit, or, while a parameter
    // is held on a bound (its measure cannot improve), a lower sum of the
    // squared residuals, so that the other parameter is still fitted.
    bool Better(const Point& next, const Point& at) const
    {
        if (!m_pinned) return next.misfit < at.misfit;
        auto sum = [this](const Point& p) {
            const Vec2 r = Residual(p.y);
            return r[0] * r[0] + r[1] * r[1];
        };
        return sum(next) < sum(at);
    }

private:
    void Log(const Point& point) const
    {
        if (!m_log) return;
        const Section& s = m_result.section;
        const std::string unit = s.base.units.length;
        m_log("run " + std::to_string(m_result.runs) + ": lamination " + Num(UserLength(s, point.run.lamination)) +
              " " + unit + ", gob stiffness x" + Num(point.run.gobFactor) + " -> extent " +
              Num(UserLength(s, point.run.measures.extent)) + " " + unit + " (target " +
              Num(UserLength(s, m_result.targetExtent)) + "), gob load " + Percent(point.run.measures.gobShare) +
              " (target " + Percent(m_result.targetGobShare) + ")");
    }

    const CalibrationRequest& m_request;
    CalibrationResult& m_result;
    const CalibrationLog& m_log;
    std::string m_folder;
    Vec2 m_low{}, m_high{};
    bool m_pinned = false; // the last step held a parameter on a bound
};

// Damped Newton with Broyden updates (see calibrate.h).
void RunSearch(Search& search, CalibrationResult& result)
{
    Search::Point at = search.Evaluate(search.Start());
    result.start = at.run;
    if (at.misfit <= 1) return void(result.converged = true);
    Mat2 j = search.Jacobian(at);
    bool fresh = true;
    for (;;) {
        const Vec2 d = search.Step(j, at);
        bool accepted = false;
        for (double damping : {1.0, 0.5, 0.25}) {
            const Search::Point next = search.Evaluate({at.p[0] + damping * d[0], at.p[1] + damping * d[1]});
            if (!search.Better(next, at)) continue;
            // Broyden: the secant condition along the step taken.
            const Vec2 dp = {next.p[0] - at.p[0], next.p[1] - at.p[1]};
            const double dd = dp[0] * dp[0] + dp[1] * dp[1];
            for (int m = 0; m < 2; ++m) {
                const double miss = next.y[m] - at.y[m] - (j[m][0] * dp[0] + j[m][1] * dp[1]);
                for (int i = 0; i < 2; ++i) j[m][i] += miss * dp[i] / dd;
            }
            at = next;
            accepted = true;
            break;
        }
        if (accepted) {
            fresh = false;
            if (at.misfit <= 1) return void(result.converged = true);
            continue;
        }
        if (fresh) throw Search::Stop{"no step from the best values reached lowers the misfit (the measures are "
                                      "not smooth in the parameters there)"};
        j = search.Jacobian(at);
        fresh = true;
    }
}

void RunSensitivity(CalibrationResult& result, const std::string& folder)
{
    for (int parameter = 0; parameter < 2; ++parameter)
        for (double change : {0.1, -0.1}) {
            const double t = result.best.lamination * (parameter == 0 ? 1 + change : 1);
            const double k = result.best.gobFactor * (parameter == 1 ? 1 + change : 1);
            result.sensitivity.push_back(SensitivityRun{parameter, change, RunSection(result.section, t, k, folder)});
        }
}

void SetTargets(const CalibrationRequest& r, CalibrationResult& result)
{
    const Section& s = result.section;
    const double modelledWidth = UserLength(s, s.ModelledPanelWidth());
    if (!(r.abutmentAngle > 0 && r.abutmentAngle < 90))
        throw FatalError("--abutment-angle: the abutment angle must lie between 0 and 90 degrees, not " +
                             Num(r.abutmentAngle) + "\n",
                         1);
    result.supercritical = Supercritical(r.section.depth, modelledWidth, r.abutmentAngle);
    result.gobShareFromRule = !r.gobShare;
    result.targetGobShare = r.gobShare ? *r.gobShare : GobLoadShareRule(r.section.depth, modelledWidth, r.abutmentAngle);
    if (!r.gobShare && !(result.targetGobShare > 0 && result.targetGobShare < 1))
        throw FatalError("the abutment-angle rule gives the gob a share of " + Num(result.targetGobShare) +
                             " of the cover load for --depth " + Num(r.section.depth) + " over a panel of " +
                             Num(modelledWidth) + " (modelled width); it must lie between 0 and 1: check --depth and "
                             "--panel-width, or give --gob-load\n",
                         1);
    if (!(result.targetGobShare > 0 && result.targetGobShare < 1))
        throw FatalError("--gob-load: the gob's share of the cover load over the panel must lie between 0 and 1, "
                         "not " + Num(result.targetGobShare) + "\n",
                         1);
    if (!(r.tolerance > 0 && r.tolerance < 0.5))
        throw FatalError("--tolerance: must lie between 0 and 0.5 (a relative error), not " + Num(r.tolerance) + "\n", 1);
    if (r.maxRuns < 1) throw FatalError("--max-runs: at least one run, not " + std::to_string(r.maxRuns) + "\n", 1);
    result.tolerance = r.tolerance;
}

double FeetPerFileLength(const Section& s) { return s.base.units.unitSystem >= 2 ? 1 / 0.3048 : 1.0 / 12; }
double MPaPerFileStress(const Section& s) { return s.base.units.unitSystem >= 2 ? 1e-6 : 0.0068947572931683625; }

// The height factor f of a gob law (the caved column is f times the seam
// height, f = b / (b - 1) for a bulking factor b).
double HeightFactor(const build::Material& gob)
{
    return gob.type == 6 ? gob.values[2] : gob.values[3];
}

} // namespace

SearchRanges SearchRangesOf(const Section& s)
{
    SearchRanges g;
    const build::Material& coal = s.base.materials[static_cast<std::size_t>(s.coal)];
    const double coalStiffness = laws::LawOfType(coal.type)->initialStiffness(coal.values.data());
    g.modulusRatio = s.base.modulus / coalStiffness;
    g.seamFeet = s.height * FeetPerFileLength(s);
    const Range feet = LaminationRangeFeet(g.modulusRatio, g.seamFeet);
    g.laminationLow = feet.low / FeetPerFileLength(s);
    g.laminationHigh = feet.high / FeetPerFileLength(s);
    // A coal without a positive initial stiffness (or a rock modulus of
    // none) states no range: the former bounds, a thousandth of the depth
    // to the depth, stand.
    if (!(coalStiffness > 0) || !std::isfinite(g.laminationLow) || !std::isfinite(g.laminationHigh) ||
        !(g.laminationLow > 0)) {
        g.laminationLow = s.depth / 1000;
        g.laminationHigh = s.depth;
    }
    const build::Material& gob = s.base.materials[static_cast<std::size_t>(s.gob)];
    if (s.fieldGob) {
        g.bulking = s.fieldGob->bulking;
        g.gobModulus = s.fieldGob->initialModulus;
    } else {
        const double f = HeightFactor(gob);
        g.bulking = f > 1 ? f / (f - 1) : 0;
        g.gobModulus = laws::LawOfType(gob.type)->initialStiffness(gob.values.data()) * f;
    }
    g.gobJudged = g.bulking > 1 && g.gobModulus > 0 && std::isfinite(g.gobModulus);
    if (g.gobJudged) {
        g.gobLow = GobModulusEstimateMPa(kRockStrengthMPa.low, g.bulking) / MPaPerFileStress(s);
        g.gobHigh = GobModulusEstimateMPa(kRockStrengthMPa.high, g.bulking) / MPaPerFileStress(s);
        g.factorLow = g.gobLow / g.gobModulus;
        g.factorHigh = g.gobHigh / g.gobModulus;
    }
    return g;
}

namespace {

// Whether the best run lies on a bound the search last pressed against.
bool OnBound(const CalibrationResult& result)
{
    const SearchRanges& g = result.ranges;
    for (const BoundHit& hit : result.bounds) {
        const double value = hit.parameter == 0 ? result.best.lamination : result.best.gobFactor;
        const double low = hit.parameter == 0 ? g.laminationLow : g.factorLow;
        const double high = hit.parameter == 0 ? g.laminationHigh : g.factorHigh;
        if (std::fabs(std::log(value / low)) < 1e-4 || std::fabs(std::log(value / high)) < 1e-4) return true;
    }
    return false;
}

// Three significant digits without an exponent for values from 1 up.
std::string Sig3(double v)
{
    if (!(std::fabs(v) >= 100) || !std::isfinite(v)) return Num(v, 3);
    const double step = std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 2);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::round(v / step) * step);
    return buffer;
}

// One bound the best fit lies on: the parameter, the value the fit wanted,
// the range, and what to look at.
std::string BoundText(const CalibrationResult& result, const BoundHit& hit)
{
    const Section& s = result.section;
    const SearchRanges& g = result.ranges;
    const std::string u = " " + s.base.units.length, su = " " + s.base.units.stress;
    const double wanted = std::exp(hit.wanted);
    if (hit.parameter == 0)
        return "the plausible lamination: the fit wanted a lamination of about " + Sig3(UserLength(s, wanted)) + u +
               ", outside the plausible " + Sig3(UserLength(s, g.laminationLow)) + " to " +
               Sig3(UserLength(s, g.laminationHigh)) + u + " (10 to 200 ft for a rock-to-coal modulus ratio of 10 and a "
               "7 ft seam, here a ratio of " + Num(g.modulusRatio, 3) + " and a " + Num(g.seamFeet, 3) +
               " ft seam); look at the coal's post-peak choice: " +
               (wanted > g.laminationHigh ? std::string("a coal that does not yield keeps the abutment next to the rib, "
                                                        "so only an implausibly thick lamination spreads it to the "
                                                        "target extent")
                                          : std::string("a coal that yields too readily pushes the abutment deep "
                                                        "into the solid"));
    if (!g.gobJudged)
        return "the gob's stiffness: the fit wanted " + Num(wanted, 3) + " times the description's gob, outside " +
               Num(g.factorLow, 3) + " to " + Num(g.factorHigh, 3) + "; look at the gob's law and its height factor";
    const double e0 = g.gobModulus * wanted;
    return "the plausible gob: the fit wanted a gob initial modulus E0 of about " + Sig3(UserStress(s, e0)) + su +
           " (a caved-rock strength of " + Sig3(RockStrengthForGobModulusMPa(e0 * MPaPerFileStress(s), g.bulking)) +
           " MPa at bulking factor " + Num(g.bulking, 3) + "), outside the plausible " + Sig3(UserStress(s, g.gobLow)) +
           " to " + Sig3(UserStress(s, g.gobHigh)) + su + " (rock strengths " + Num(kRockStrengthMPa.low) + " to " +
           Num(kRockStrengthMPa.high) + " MPa); look at the gob's bulking factor, and at the coal's post-peak "
           "choice, which moves load between the coal and the gob";
}

std::string BoundReason(const CalibrationResult& result)
{
    std::string text;
    for (const BoundHit& hit : result.bounds)
        text += (text.empty() ? "the best fit lies on a bound of " : "; and on a bound of ") + BoundText(result, hit);
    return text;
}

double TargetExtent(const build::Description& d, const CalibrationRequest& r)
{
    if (r.extent) {
        if (!(std::isfinite(*r.extent) && *r.extent > 0))
            throw FatalError("--extent: must be a positive length in the description's unit, not " + Num(*r.extent) +
                                 "\n",
                             1);
        return *r.extent * d.units.lengthToFile;
    }
    if (!(std::isfinite(r.section.depth) && r.section.depth > 0))
        throw FatalError("--depth: must be a positive number in the description's length unit, not " +
                             Num(r.section.depth) + "\n",
                         1);
    const double feet = FeetPerUnit(d.units.length.c_str());
    return EmpiricalExtentFeet(r.section.depth * feet) / feet * d.units.lengthToFile;
}

} // namespace

CalibrationResult Calibrate(const build::Description& description, const CalibrationRequest& r,
                            const CalibrationLog& log)
{
    CalibrationResult result;
    result.targetExtent = TargetExtent(description, r);
    result.extentFromRule = !r.extent;
    result.section = PlanSection(description, r.section, result.targetExtent);
    SetTargets(r, result);
    result.ranges = SearchRangesOf(result.section);
    WorkFolder folder;
    Search search(r, result, log, folder.Path());
    try {
        RunSearch(search, result);
        result.bounds.clear();
    } catch (const Search::Stop& stop) {
        // A search stopped beside a bound it pressed against (no step
        // helped) ended there as much as one that the bound stopped.
        const bool onBound = !result.bounds.empty() && (stop.why == "bound" || OnBound(result));
        result.why = onBound ? BoundReason(result) : stop.why;
        if (!onBound) result.bounds.clear();
        return result;
    } catch (const FatalError& e) {
        // A run that fails on the way (a solve that does not converge at
        // extreme values) ends the search; the best values so far stand.
        // An interruption ends the calibration.
        if (result.runs == 0 || IsInterruption(e)) throw;
        result.bounds.clear();
        std::string message = e.Message();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        for (char& c : message)
            if (c == '\n') c = ' ';
        result.why = "a run of the section failed: " + message;
        return result;
    }
    RunSensitivity(result, folder.Path());
    return result;
}

} // namespace tavisk::calibrate

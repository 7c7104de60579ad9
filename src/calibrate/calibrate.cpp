#include "calibrate/calibrate.h"

#include "core/fatal_error.h"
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
        const Section& s = result.section;
        m_low = {std::log(s.depth / 1000), std::log(1e-3)};
        m_high = {std::log(s.depth), std::log(1e3)};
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
        if (m_result.runs == 1 || point.misfit < Misfit(Measures(m_result.best))) m_result.best = run;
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
    // the bounds.  Throws Stop when the bounds leave no step.
    Vec2 Step(const Mat2& j, const Point& at) const
    {
        const Vec2 want = {std::log(m_result.targetExtent) - at.y[0], m_result.targetGobShare - at.y[1]};
        const double det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
        if (!(std::fabs(det) > 1e-12 * (std::fabs(j[0][0] * j[1][1]) + std::fabs(j[0][1] * j[1][0]))))
            throw Stop{"the two measures do not respond independently to the two parameters"};
        Vec2 d = {(j[1][1] * want[0] - j[0][1] * want[1]) / det, (j[0][0] * want[1] - j[1][0] * want[0]) / det};
        const double limit = std::log(4.0);
        const double largest = std::max(std::fabs(d[0]), std::fabs(d[1]));
        if (largest > limit) d = {d[0] * limit / largest, d[1] * limit / largest};
        for (int i = 0; i < 2; ++i) {
            const double to = std::clamp(at.p[i] + d[i], m_low[i], m_high[i]);
            if (to == at.p[i] && d[i] != 0) throw Stop{BoundReason(i, d[i] > 0)};
            d[i] = to - at.p[i];
        }
        return d;
    }

    std::string BoundReason(int parameter, bool up) const
    {
        const Section& s = m_result.section;
        const std::string unit = s.base.units.length;
        if (parameter == 0)
            return up ? "the target extent needs a lamination thicker than the cover depth (" +
                            Num(UserLength(s, s.depth)) + " " + unit + "): the coal or the gob is too soft for it"
                      : "the target extent needs a lamination thinner than a thousandth of the cover depth";
        return std::string("the target gob load needs a gob ") + (up ? "stiffer" : "softer") +
               " than 1000 times (or a thousandth of) the description's gob";
    }

    struct Stop {
        std::string why;
    };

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
};

// Damped Newton with Broyden updates (see calibrate.h).
void RunSearch(Search& search, CalibrationResult& result)
{
    Search::Point at = search.Evaluate({std::log(result.section.base.layerThickness), 0.0});
    result.start = at.run;
    if (at.misfit <= 1) return void(result.converged = true);
    Mat2 j = search.Jacobian(at);
    bool fresh = true;
    for (;;) {
        const Vec2 d = search.Step(j, at);
        bool accepted = false;
        for (double damping : {1.0, 0.5, 0.25}) {
            const Search::Point next = search.Evaluate({at.p[0] + damping * d[0], at.p[1] + damping * d[1]});
            if (next.misfit >= at.misfit) continue;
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
    WorkFolder folder;
    Search search(r, result, log, folder.Path());
    try {
        RunSearch(search, result);
    } catch (const Search::Stop& stop) {
        result.why = stop.why;
        return result;
    } catch (const FatalError& e) {
        // A run that fails on the way (a solve that does not converge at
        // extreme values) ends the search; the best values so far stand.
        // An interruption ends the calibration.
        if (result.runs == 0 || IsInterruption(e)) throw;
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

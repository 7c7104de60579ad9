#include "results/run_summary.h"

#include "core/number_format.h"
#include "results/display_units.h"
#include "results/read_error.h"
#include "results/text_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace {

SummaryPeak Largest(const ResultStep& values, int column, const GridPlacement& where)
{
    SummaryPeak p;
    p.value = -HUGE_VAL;
    for (int x = 1; x <= values.NX(); ++x)
        for (int y = 1; y <= values.NY(); ++y) {
            const double v = values.Value(column, x, y);
            if (v > p.value) {
                p.value = v;
                p.x = x;
                p.y = y;
            }
        }
    p.modelX = where.originX + (p.x - 0.5) * where.width;
    p.modelY = where.originY + (p.y - 0.5) * where.width;
    return p;
}

void CountPillars(const std::vector<PillarRecord>& pillars, const std::vector<double>& thresholds, StepSummary& s)
{
    s.below.assign(thresholds.size(), 0);
    s.yieldBelow.assign(thresholds.size(), 0);
    for (const PillarRecord& r : pillars) {
        if (r.seam != s.seam || r.step != s.step) continue;
        if (r.abutment) {
            ++s.abutments;
            continue;
        }
        ++(r.yieldPillar ? s.yieldPillars : s.pillars);
        if (!r.hasFactor) continue;
        s.lowest.push_back(r);
        for (std::size_t i = 0; i < thresholds.size(); ++i)
            if (r.stressFactor < thresholds[i]) ++(r.yieldPillar ? s.yieldBelow[i] : s.below[i]);
    }
    std::stable_sort(s.lowest.begin(), s.lowest.end(),
                     [](const PillarRecord& a, const PillarRecord& b) { return a.stressFactor < b.stressFactor; });
    if (s.lowest.size() > 5) s.lowest.resize(5);
}

} // namespace

RunSummaryBuilder::RunSummaryBuilder(const ModelResults& results, const std::vector<double>& thresholds)
    : m_results(results)
{
    for (double t : thresholds)
        if (!(t > 0) || !std::isfinite(t))
            throw ResultError("a safety-factor threshold must be a positive number, not " + NumberText(t));
    m_sum.title = results.Title();
    m_sum.inputPath = results.Paths().inputPath;
    m_sum.unitSystem = results.Info() ? results.Info()->unitSystem : -1;
    m_sum.thresholds = thresholds;
}

void RunSummaryBuilder::AddStep(int seam, const ResultFile& rf, const ResultStep& values)
{
    if (rf.Columns() < 3) throw ResultError("the result file " + rf.Path() + " has fewer than the three base columns");
    m_sum.convergenceUnit = rf.Units()[0];
    m_sum.stressUnit = rf.Units()[1];
    const int energy = rf.ColumnIndex("Total Energy Released");
    if (energy >= 0) m_sum.energyUnit = rf.Units()[static_cast<std::size_t>(energy)];
    const GridPlacement where = m_results.Placement(seam, rf);
    StepSummary s;
    s.seam = seam;
    s.step = values.Step();
    s.convergence = Largest(values, 0, where);
    s.stress = Largest(values, 1, where);
    if (energy >= 0) {
        s.hasEnergy = true;
        for (int x = 1; x <= rf.NX(); ++x)
            for (int y = 1; y <= rf.NY(); ++y) s.releasedEnergy += values.Value(energy, x, y);
    }
    m_sum.steps.push_back(std::move(s));
}

RunSummary RunSummaryBuilder::Finish(const std::vector<PillarRecord>& pillars)
{
    for (StepSummary& s : m_sum.steps) CountPillars(pillars, m_sum.thresholds, s);
    return std::move(m_sum);
}

RunSummary SummariseRun(const ModelResults& results, const std::vector<PillarRecord>& pillars,
                                  const std::vector<double>& thresholds)
{
    RunSummaryBuilder builder(results, thresholds);
    for (int seam = 1; seam <= results.Seams(); ++seam) {
        const std::shared_ptr<const ResultFile> file = results.Seam(seam);
        const ResultFile& rf = *file;
        if (rf.Columns() < 3) throw ResultError("the result file " + rf.Path() + " has fewer than the three base columns");
        for (int step = 1; step <= rf.Steps(); ++step) builder.AddStep(seam, rf, rf.ReadStep(step));
    }
    return builder.Finish(pillars);
}

namespace {

std::string WithUnit(double v, const DisplayUnit& u)
{
    return NumberText(v * u.factor) + (u.label.empty() ? "" : " " + u.label);
}

// "  label" padded so the values line up.
std::string Label(const std::string& label)
{
    std::string t = "  " + label;
    t.resize(std::max<std::size_t>(t.size() + 1, 27), ' ');
    return t;
}

std::string Where(const SummaryPeak& p, const DisplayUnit& len)
{
    auto coord = [&](double v) {
        return tavisk::CoordText(v * len.factor) + (len.label.empty() ? "" : " " + len.label);
    };
    return "at element (" + std::to_string(p.x) + ", " + std::to_string(p.y) + "), x = " + coord(p.modelX) +
           ", y = " + coord(p.modelY);
}

} // namespace

std::string SummaryText(const RunSummary& sum)
{
    const DisplayUnit len = CoordinateUnit(sum.unitSystem);
    double maxStress = 0, maxEnergy = 0;
    for (const StepSummary& s : sum.steps) {
        maxStress = std::max(maxStress, std::fabs(s.stress.value));
        maxEnergy = std::max(maxEnergy, std::fabs(s.releasedEnergy));
    }
    const DisplayUnit stress = ReadableUnit(sum.stressUnit, maxStress);
    const DisplayUnit energy = ReadableUnit(sum.energyUnit, maxEnergy);
    const DisplayUnit conv{sum.convergenceUnit, 1.0};

    std::ostringstream t;
    t << "Run summary: " << sum.title << "\n";
    t << "Model: " << sum.inputPath << "\n";
    t << "Pillars as in the pillar table: mined-out and gob elements are both excavation; abutments have no "
         "factor.\n";
    t << "Pillar safety factor: the pillar stress factor (strength at the peak of the averaged curve, or where it "
         "has no peak at its last break point below strain 1, over the mean stress); past its peak, the strain "
         "factor.\n";
    for (const StepSummary& s : sum.steps) {
        t << "\nSeam " << s.seam << ", step " << s.step << "\n";
        t << Label("largest convergence") << WithUnit(s.convergence.value, conv) << " " << Where(s.convergence, len)
          << "\n";
        t << Label("largest vertical stress") << WithUnit(s.stress.value, stress) << " " << Where(s.stress, len) << "\n";
        t << Label("pillars") << s.pillars << " (and " << s.yieldPillars << " yield pillars, "
          << s.abutments << " abutment regions)\n";
        t << Label("lowest pillar factors");
        if (s.lowest.empty()) t << "none (no pillar with a factor)";
        for (std::size_t i = 0; i < s.lowest.size(); ++i) {
            const PillarRecord& r = s.lowest[i];
            t << (i == 0 ? "" : ", ") << "pillar " << r.id << ": "
              << (r.PastPeak() ? "past peak, strain SF " : "") << NumberText(r.stressFactor)
              << (r.yieldPillar ? " (yield pillar)" : "");
        }
        t << "\n";
        for (std::size_t i = 0; i < sum.thresholds.size(); ++i)
            t << Label("below " + NumberText(sum.thresholds[i])) << s.below[i] << " pillars (yield pillars below it: " << s.yieldBelow[i] << ")\n";
        if (s.hasEnergy) t << Label("released energy") << WithUnit(s.releasedEnergy, energy) << "\n";
    }
    return t.str();
}

std::string SummaryPath(const ModelPaths& paths) { return paths.folder + paths.fileTitle + "_summary.txt"; }

std::vector<double> ParseThresholds(const std::string& text)
{
    std::vector<double> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string part = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        double v = 0;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
        if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size() || !(v > 0) || !std::isfinite(v))
            throw ResultError("safety-factor thresholds must be positive numbers separated by commas (\"1,1.5\"), not \"" +
                        text + "\"");
        out.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

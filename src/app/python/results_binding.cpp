#include "app/python/results_binding.h"

#include "results/model_results.h"
#include "results/pillar_table.h"
#include "results/run_record_check.h"
#include "results/run_summary.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace py = pybind11;

namespace tavisk::python {

namespace {

// Every step of every column of a set of files of one grid ([step][file][y][x]).
py::list ReadColumns(const std::vector<std::shared_ptr<const ResultFile>>& files, int steps, int threads)
{
    py::list out;
    if (files.empty()) return out;
    const ResultFile& first = *files.front();
    const int C = first.Columns(), P = static_cast<int>(files.size()), NX = first.NX(), NY = first.NY();
    std::vector<py::array_t<double>> arrays;
    for (int c = 0; c < C; ++c) arrays.emplace_back(std::vector<py::ssize_t>{steps, P, NY, NX});
    std::vector<double*> data;
    for (auto& a : arrays) data.push_back(a.mutable_data());
    {
        py::gil_scoped_release release;
        for (int n = 1; n <= steps; ++n)
            for (int p = 0; p < P; ++p) {
                const ResultStep values = files[static_cast<std::size_t>(p)]->ReadStep(n, threads);
                for (int c = 0; c < C; ++c) {
                    double* plane = data[static_cast<std::size_t>(c)] +
                                    (static_cast<std::size_t>(n - 1) * P + static_cast<std::size_t>(p)) * NX * NY;
                    for (int y = 1; y <= NY; ++y)
                        for (int x = 1; x <= NX; ++x)
                            plane[static_cast<std::size_t>(y - 1) * NX + static_cast<std::size_t>(x - 1)] =
                                values.Value(c, x, y);
                }
            }
    }
    for (int c = 0; c < C; ++c) {
        py::dict d;
        d["name"] = first.ColumnNames()[static_cast<std::size_t>(c)];
        d["unit"] = first.Units()[static_cast<std::size_t>(c)];
        d["values"] = arrays[static_cast<std::size_t>(c)];
        out.append(d);
    }
    return out;
}

py::dict OpenResults(const std::string& path, bool force, int threads)
{
    const ModelPaths paths = ModelPaths::FromInputPath(path);
    const ResultsTrust trust = CheckResultsRecord(paths, force);
    if (!trust.usable) throw FatalError(trust.refusal, 1);
    const ModelResults results = ModelResults::Open(path, trust.lastStep);
    std::vector<std::shared_ptr<const ResultFile>> seams, planes;
    for (int s = 1; s <= results.Seams(); ++s) {
        if (const std::string refusal = trust.RefuseSeam(paths, s); !refusal.empty()) throw FatalError(refusal, 1);
        seams.push_back(results.Seam(s));
    }
    const int steps = seams.front()->Steps();
    for (const auto& f : seams)
        if (f->NX() != seams.front()->NX() || f->NY() != seams.front()->NY() || f->Steps() != steps)
            throw FatalError(f->Path() + ": its grid or steps differ from those of " + seams.front()->Path(), 1);
    py::dict out;
    out["warning"] = trust.warning;
    out["steps"] = steps;
    out["promised_steps"] = seams.front()->PromisedSteps();
    out["notes"] = results.Notes();
    out["columns"] = ReadColumns(seams, steps, threads);
    py::list origins;
    for (std::size_t s = 0; s < seams.size(); ++s) {
        const GridPlacement g = results.Placement(static_cast<int>(s) + 1, *seams[s]);
        origins.append(py::make_tuple(g.originX, g.originY, g.z, g.width));
    }
    out["placements"] = origins;
    if (results.Planes() >= 1) {
        py::list placements;
        for (int p = 1; p <= results.Planes(); ++p) {
            planes.push_back(results.Plane(p));
            const GridPlacement g = results.PlanePlacement(p, *planes.back());
            placements.append(py::make_tuple(g.originX, g.originY, g.z, g.width));
        }
        out["off_seam"] = ReadColumns(planes, std::min(steps, planes.front()->Steps()), threads);
        out["plane_placements"] = placements;
    }
    return out;
}

double Nan() { return std::numeric_limits<double>::quiet_NaN(); }

py::dict RecordDict(const PillarRecord& r)
{
    py::dict d;
    d["seam"] = r.seam;
    d["step"] = r.step;
    d["id"] = r.id;
    d["abutment"] = r.abutment;
    d["elements"] = r.elements;
    d["x_first"] = r.xFirst;
    d["x_last"] = r.xLast;
    d["y_first"] = r.yFirst;
    d["y_last"] = r.yLast;
    d["mirror_x"] = r.mirrorX;
    d["mirror_y"] = r.mirrorY;
    d["width"] = r.width;
    d["length"] = r.length;
    d["area"] = r.area;
    d["true_area"] = r.trueArea;
    d["centroid_x"] = r.centroidX;
    d["centroid_y"] = r.centroidY;
    d["min_x"] = r.minX;
    d["max_x"] = r.maxX;
    d["min_y"] = r.minY;
    d["max_y"] = r.maxY;
    d["mean_stress"] = r.meanStress;
    d["peak_stress"] = r.peakStress;
    d["load"] = r.load;
    d["formed_step"] = r.formedStep;
    d["formed_load"] = r.formedLoad;
    d["yielded_fraction"] = r.yieldedFraction;
    d["rib_yield_north"] = r.ribYield[kNorth];
    d["rib_yield_east"] = r.ribYield[kEast];
    d["rib_yield_south"] = r.ribYield[kSouth];
    d["rib_yield_west"] = r.ribYield[kWest];
    d["core_width"] = r.coreWidth;
    d["multi_seam_stress"] = r.multiSeamStress;
    d["strength"] = r.hasFactor ? r.strength : Nan();
    d["strength_strain"] = r.hasFactor ? r.strengthStrain : Nan();
    d["stress_factor"] = r.hasFactor ? r.stressFactor : Nan();
    d["strain_factor"] = r.hasFactor ? r.strainFactor : Nan();
    d["past_peak"] = r.PastPeak();
    d["no_peak"] = r.noPeak;
    d["local_height"] = r.localHeight;
    d["empirical_strength"] = r.empiricalStrength;
    d["yield_pillar"] = r.yieldPillar;
    d["elastic_coal"] = r.elasticCoal;
    d["stage"] = r.stage;
    d["flags"] = r.Flags();
    return d;
}

// The pillar table (records in the input file's units) and the summary's
// text of a complete run, as `tavisk run` makes them after the run.
py::dict DesignOutputs(const std::string& path, const std::vector<double>& thresholds, int threads)
{
    std::vector<PillarRecord> pillars;
    std::string summaryText;
    {
        py::gil_scoped_release release;
        const ModelResults results = ModelResults::Open(path);
        if (!results.Info()) throw FatalError(results.Notes().empty() ? "the input file cannot be read"
                                                                     : results.Notes().front(),
                                             1);
        const std::shared_ptr<const ResultFile> first = results.Seam(1);
        const std::vector<YieldPillarTag> tags =
            ReadYieldPillarTags(YieldPillarTagPath(results.Paths()), results.Seams(), first->NX(), first->NY());
        RunSummaryBuilder summary(results, thresholds.empty() ? kDefaultSafetyThresholds : thresholds);
        pillars = PillarTable(
            results, tags,
            [&summary](int seam, const ResultFile& rf, const ResultStep& values) { summary.AddStep(seam, rf, values); },
            threads);
        const std::map<int, std::string> stages =
            ReadStepStages(StepStagePath(results.Paths()), results.Info()->numSteps);
        for (PillarRecord& r : pillars)
            if (auto it = stages.find(r.step); it != stages.end()) r.stage = it->second;
        summaryText = SummaryText(summary.Finish(pillars));
    }
    py::list records;
    for (const PillarRecord& r : pillars) records.append(RecordDict(r));
    py::dict out;
    out["pillars"] = records;
    out["summary"] = summaryText;
    return out;
}

} // namespace

void BindResults(py::module_& m)
{
    m.def("open_results", &OpenResults, py::arg("path"), py::arg("force") = false, py::arg("threads") = 1,
          "The results next to an input file, checked against its run record.");
    m.def("design_outputs", &DesignOutputs, py::arg("path"), py::arg("thresholds") = std::vector<double>{},
          py::arg("threads") = 1, "The pillar table and the summary of a complete run.");
}

} // namespace tavisk::python

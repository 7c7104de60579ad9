// SeamSOR, SeamSORFault and ApplyBoundaryConditions: the solve of one seam's
// convergences by successive over-relaxation (the equation and contract are in
// seam_solve.h).
#include "core/threads.h"
#include "input/step_codes.h"
#include "solver/column_parts.h"
#include "solver/element_stress.h"
#include "solver/law_table.h"
#include "solver/lent_runs.h"
#include "solver/seam_solve.h"
#include "solver/sweep_pipeline.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The line that follows SOR1: how far the solve got and how to give it more
// sweeps.  It goes in the error's detail so that the SOR1 line itself stays
// as it always was.
std::string IterationLimitHelp(double largest, double tolerance, int limit)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "The largest change in the last sweep was %.6g against a tolerance of %.6g, at the limit of %i "
                  "iterations. To allow more, raise [solver] max_iterations in the model description, or the "
                  "maximum number of iterations (the third value) on the input file's control line.\n",
                  std::fabs(largest), tolerance, limit);
    return text;
}

} // namespace

bool tavisk::sor::BuildLawTable(const ElementGrid& grid, const MaterialTable& materials, Notices& notices,
                                 char** codes, int nx, int ny, LawTable& t)
{
    if (nx != grid.m_numX || ny != grid.m_numY) return false;
    constexpr int kInvalid = -1;
    int lawOf[256];
    for (int& l : lawOf) l = kInvalid;
    t.materials.clear();
    auto add = [&](char c) {
        const int idx = CodeToIndex(c, notices);
        const auto u = static_cast<unsigned char>(c);
        if (idx == kMinedOutCode) {
            lawOf[u] = LawTable::kMinedOut;
        } else if (idx >= 0 && idx < kMaxMaterials) {
            const laws::MaterialLaw* law = laws::LawOfType(materials.m_materialType[idx]);
            if (law != nullptr) {
                lawOf[u] = static_cast<int>(t.materials.size());
                t.materials.push_back(laws::Prepare(*law, materials.m_materialProps[idx]));
            }
        }
    };
    for (char c = 'A'; c <= 'Z'; ++c) add(c);
    for (char c = 'a'; c <= 'z'; ++c) add(c);
    add('1');

    t.nx = nx;
    t.ny = ny;
    t.runs.clear();
    t.columnStart.assign(static_cast<std::size_t>(nx) + 2, 0);
    for (int i = 1; i <= nx; ++i) {
        t.columnStart[i] = t.runs.size();
        for (int j = 1; j <= ny; ++j) {
            const int l = lawOf[static_cast<unsigned char>(codes[i][j])];
            if (l == kInvalid) return false;
            if (j > 1 && t.runs.back().law == l) {
                t.runs.back().last = j;
            } else {
                LawTable::Run run;
                run.first = run.last = j;
                run.law = static_cast<unsigned char>(l);
                t.runs.push_back(run);
            }
        }
    }
    t.columnStart[nx + 1] = t.runs.size();
    return true;
}

namespace {

// The element stresses of columns 1..nx from an accepted law table, as the
// sweep's laws give them (the numbers of ElementStress), split over the
// threads by columns; the roof-floor contacts are told afterwards on the
// calling thread in sweep order, as ElementStress tells them.
template <class Contact>
void TableStresses(double** w, const tavisk::sor::Loads& g, int nx, int ny, const tavisk::sor::LawTable& t,
                   double thickness, double modulus, Contact&& contact, int threads)
{
    namespace sor = tavisk::sor;
    // A law evaluation costs a few plain updates of an element.
    const int parts = tavisk::columns::PartsFor(threads, nx, ny, 4.0);
    const tavisk::threads::Split split{nx, parts};
    const std::size_t stride = sor::detail::ColumnScratch(t);
    std::vector<std::vector<double>> scratch(static_cast<std::size_t>(parts), std::vector<double>(2 * stride));
    std::vector<std::vector<std::pair<int, int>>> found(static_cast<std::size_t>(parts));
    tavisk::threads::SharedTeam().Run(parts, [&](int part) {
        const auto k = static_cast<std::size_t>(part);
        for (int i = split.First(part); i <= split.Last(part); ++i)
            sor::detail::ColumnStresses(w, g, t, thickness, modulus, i, 1, ny, scratch[k].data(),
                                        [&](int ci, int cj) { found[k].emplace_back(ci, cj); });
    });
    for (const auto& part : found)
        for (const auto& [i, j] : part) contact(i, j);
}

int SolveSeam(CModelDat& model, const SeamSolve& solve, std::FILE* report, const tavisk::sor::FaultCut* fault)
{
    namespace sor = tavisk::sor;
    double** const disp = solve.disp;
    char** const codes = solve.codes;
    double** const stress = solve.loads.stress;
    sor::Loads loads = solve.loads;
    sor::MarkZeroLoads(loads, solve.nx, solve.ny);
    const int s = solve.seam, nx = solve.nx, ny = solve.ny;
    const double width = solve.width, thickness = solve.thickness;
    const SeamSolve::Beside* beside = solve.beside;
    ProgressDisplay& dlg = beside ? *beside->display : *model.m_pDlg;
    Notices& notices = beside ? *beside->notices : *model.m_pNotices;
    RunState& counts = beside ? *beside->counts : model;
    const int sweepThreads = beside ? beside->threads : model.m_threads;
    dlg.BeginSORDisplay();

    const sor::Constants k = sor::MakeConstants(model.m_relaxFactor, model.m_layerFactor, model.m_elasticModulus, width);
    const double tol = model.m_convergence;

    sor::Largest largest;
    largest.m = tol + 1.0;
    int n = 1;
    SeamSweeps fresh;
    SeamSweeps& kept = solve.kept != nullptr ? *solve.kept : fresh;
    const double modulus = model.m_elasticModulus;
    auto contact = [&](int i, int j) { ReportRoofFloorContact(counts, notices, i, j); };
    bool fused = false; // the sweeps evaluated the laws from kept.table
    if (model.m_maxIterations >= 1 && std::fabs(tol + 1.0) > tol) {
        kept.Fit(sweepThreads, nx, ny);
        if (!kept.tableAccepted)
            kept.tableAccepted = sor::BuildLawTable(model, model, notices, codes, nx, ny, kept.table);
        fused = *kept.tableAccepted;
        sor::LawTable& table = kept.table;
        sor::SweepPlanner& planner = *kept.planner;
        sor::BandSplit& split = kept.split;
        sor::SweepPipeline& pipeline = *kept.pipeline;
        if (fused && sor::SweepPipeline::Suits(planner.Parts(), nx))
            pipeline.Reserve(ny, table);
        const int edges[4] = {model.m_bcNorth, model.m_bcEast, model.m_bcSouth, model.m_bcWest};
        // After each sweep: stop a diverging solve, report every hundredth
        // sweep, and say whether another sweep is needed.
        auto decide = [&] {
            const double m = largest.m;
            if (!std::isfinite(largest.check) || !std::isfinite(m)) {
                throw FatalError(
                    Format("The seam solution diverged in SOR sweep %i (step %i, seam %i, level %i): the "
                           "convergences are no longer finite numbers. The over-relaxation factor %g is too "
                           "large for this model; use a smaller factor. - SOR2",
                           n, model.m_currentStep, s, model.m_currentLevel, model.m_relaxFactor),
                    1);
            }
            if (n % 100 == 0) {
                dlg.SetIteration(n, static_cast<float>(m));
                dlg.ShowElapsed();
                if (report != nullptr) {
                    std::fprintf(report, "iteration number = %i, maximum displacement = %13.9lg\n", n, m);
                    std::fprintf(report, "X grid location = %i, Y grid location = %i\n\n", largest.x, largest.y);
                }
            }
            if (n == model.m_maxIterations)
                throw FatalError("Maximum Number of Iterations Reached - SOR1", 1, IterationLimitHelp(m, tol, n));
            ++n;
            return std::fabs(largest.m) > tol;
        };
        // A seam solved beside others sweeps on two threads whenever another
        // seam's thread has finished and lends itself, if the seam is large
        // enough for two.
        sor::LentRuns lent(beside != nullptr ? beside->lenders : nullptr,
                           fused && sor::SweepPipeline::Suits(sor::detail::SweepParts(2, nx, ny), nx));
        for (bool more = true; more;) {
            // A lent run takes the pipeline's two threads; otherwise the
            // planner chooses between its threads and one.
            const bool lentRun = lent.Borrow();
            const int threads = lentRun ? 2 : planner.Next();
            if (lentRun) pipeline.Reserve(ny, table); // its fresh pages are not the lent run's
            const auto start = std::chrono::steady_clock::now();
            int sweeps = 1;
            if (fused && sor::SweepPipeline::Suits(threads, nx)) {
                const sor::SweepPipeline::Decided d =
                    pipeline.Run(disp, loads, ny, k, fault, edges, table, thickness, modulus, largest, contact, decide,
                                 lentRun ? sor::LentRuns::kSweeps : planner.InARow(),
                                 lentRun ? lent.Lenders() : nullptr);
                sweeps = d.sweeps;
                more = d.more;
            } else {
                if (fused) {
                    ApplyBoundaryConditions(model, disp);
                    sor::SweepWithLaws(disp, loads, nx, ny, k, fault, table, thickness, modulus, largest, contact,
                                       threads, &split);
                } else {
                    ElementStress(model, model, model, counts, notices, disp, stress, codes, thickness);
                    ApplyBoundaryConditions(model, disp);
                    sor::SweepTwoPass(disp, loads, nx, ny, k, fault, largest, threads, &split);
                }
                more = decide();
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (lentRun) {
                lent.Lent(seconds, sweeps);
            } else {
                planner.Done(seconds, sweeps);
                if (threads == 1) lent.Alone(seconds, sweeps);
            }
        }
    }

    model.m_sorMaxChange[s][0] = model.m_sorMaxChange[s][1];
    model.m_sorMaxChange[s][1] = largest.m;
    dlg.SetIteration(n - 1, static_cast<float>(largest.m));
    dlg.EndSORDisplay();
    if (fused) TableStresses(disp, loads, nx, ny, kept.table, thickness, modulus, contact, sweepThreads);
    else ElementStress(model, model, model, counts, notices, disp, stress, codes, thickness);
    return n - 1;
}

} // namespace

void ApplyBoundaryConditions(const ElementGrid& grid, double** w)
{
    tavisk::sor::ApplySymmetryEdges(w, grid.m_numX, grid.m_numY, grid.m_bcNorth, grid.m_bcEast, grid.m_bcSouth,
                                    grid.m_bcWest);
}

int SeamSOR(CModelDat& model, const SeamSolve& solve, std::FILE* report)
{
    return SolveSeam(model, solve, report, nullptr);
}

int SeamSORFault(CModelDat& model, const SeamSolve& solve, std::FILE* report)
{
    tavisk::sor::FaultCut fault;
    fault.parallelY = model.m_faultParallelY != 0;
    fault.xFirst = model.m_faultXFirst;
    fault.xLast = model.m_faultXLast;
    fault.yFirst = model.m_faultYFirst;
    fault.yLast = model.m_faultYLast;
    return SolveSeam(model, solve, report, &fault);
}

// Topographic overburden stresses.
//
// The weight of the ground between a datum and the real ground surface is a
// load on the layered overburden at the datum.  TopoSOR solves the plate
// equation of that load on the topographic grid; the solution is then carried
// down to every seam with the interseam stress kernel and added to the datum
// overburden of the seam.  The result is kept in the .tpo file, which later
// runs read instead of calculating again as long as it still fits the model.
#include "grids/topo_stress.h"

#include "grids/topo_files.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Why an existing .tpo file cannot serve the model as it is now: it does not
// fit the model's grid and seams, or its key (the values it was calculated
// from) differs from the model's.  With a .top file the key must exist; a
// .tpo without one (or a key that no longer fits) is calculated again.
std::string StaleCacheReason(const CModelDat& m, std::FILE* tpo)
{
    std::string reason = TopoStressMismatch(m, m, m, tpo);
    if (!reason.empty()) return reason;
    std::string stored;
    if (!ReadTopoCacheKey(TopoCacheKeyPath(m), stored)) return "it has no cache key beside it";
    return TopoCacheKeyMismatch(stored, TopoCacheKey(m), false);
}

// Reads the .tpo whole or stops the run: a cache that cannot be read whole
// must not leave the overburden at zero.
void ReadCacheOrStop(CModelDat& m)
{
    if (ReadTopoStress(m, m, m, m, m, *m.m_pNotices) != 0)
        throw FatalError("The topographic stress file " + m.m_topoStressPath +
                             " could not be read whole, and the run cannot go on without it. Delete it to have the "
                             "topographic stresses calculated again (the .top file is needed for that) - RTS5\n",
                         1);
}

} // namespace

void CalcTopoStress(CModelDat& m, const SeamKernels& kernels, std::FILE* report)
{
    m.m_topoStressPath = m.m_folder + m.m_fileTitle + ".tpo";
    m.m_topoInputPath = m.m_folder + m.m_fileTitle + ".top";

    std::FILE* tpo = std::fopen(m.m_topoStressPath.c_str(), "r");
    if (tpo != nullptr) {
        // Without a .top file the .tpo is all there is: read it as it is (the
        // reader refuses one of another grid size or seam count), unless its
        // key shows it was calculated from other model values.
        std::error_code ec;
        const bool haveTop = std::filesystem::is_regular_file(m.m_topoInputPath, ec);
        const std::string reason = haveTop ? StaleCacheReason(m, tpo) : std::string();
        std::fclose(tpo);
        if (!haveTop) {
            std::string stored;
            if (ReadTopoCacheKey(TopoCacheKeyPath(m), stored)) {
                const std::string why = TopoCacheKeyMismatch(stored, TopoCacheKey(m), true);
                if (!why.empty())
                    throw FatalError("The topographic stress file " + m.m_topoStressPath +
                                         " does not fit the model (" + why + "), and without the topographic input "
                                         "file " + m.m_topoInputPath + " it cannot be calculated again - RTS6\n",
                                     1);
            }
        }
        if (reason.empty()) {
            m.m_pDlg->SetPhaseText("Reading Pre-Calculated Topo Stresses");
            std::fprintf(report, "Reading Pre-Calculated Topographic Stresses\n\n");
            m.Console("Reading the topographic stress file\n\n");
            ReadCacheOrStop(m);
            return;
        }
        const std::string line = "The topographic stress file " +
                                 std::filesystem::path(m.m_topoStressPath).filename().string() +
                                 " does not match the model (" + reason +
                                 "); calculating the topographic stresses again\n\n";
        std::fputs(line.c_str(), report);
        m.Console(line);
    }

    m.m_pDlg->SetPhaseText("Calculating Topographic Stresses");
    std::fprintf(report, "Entering Topographic SOR\n\n");
    m.Console("Reading the topographic input file\n\n");

    std::string message;
    if (ReadTopoInputFile(m, m, message) != 0) throw FatalError(message, 1);

    PrintTopoInput(m, report);

    double** T = m.m_topoLoad;
    double** U = m.m_topoDisp;
    const int tnx = m.m_topoNumX, tny = m.m_topoNumY;
    for (int i = 1; i <= tnx; ++i)
        for (int j = 1; j <= tny; ++j) T[i][j] = (T[i][j] - m.m_topoDatum) * m.m_stressGradient;
    m.m_topoDisp.Fill(0.0);

    TopoSOR(m, m, *m.m_pDlg, U, tnx, tny, m.m_topoBlockWidth, T, report);

    for (int s = 1; s <= m.m_numSeams; ++s) {
        m.m_pDlg->SetPhaseText(Format("Propogating Topographic Stress to Seam %i", s));
        m.m_pDlg->BeginSeamDisplay();
        m.m_pDlg->SetPrimarySeam(s);
        m.m_pDlg->SetSecondarySeam(0);

        const double d = m.m_topoDatum - (m.m_seamZ[s] - m.m_seamZ[1]);
        m.m_overburdenGrid.FillPlane(s, m.m_stressGradient * d);

        const std::string line = Format("Propogating the topo. disp. to seam %i stresses\n\n", s);
        m.Console(line);
        std::fputs(line.c_str(), report);

        kernels.InterseamStress(m, m, *m.m_pDlg,
                                tavisk::projection::Grid{U, tnx, tny, m.m_topoBlockWidth, m.m_topoX, m.m_topoY},
                                tavisk::projection::Grid{m.m_overburdenGrid[s], m.m_numX, m.m_numY, m.m_elementWidth,
                                                         m.m_seamX[s], m.m_seamY[s]},
                                d, false);
    }

    m.m_topoDisp.Release();
    m.m_topoLoad.Release();

    m.m_pDlg->EndRunDisplay();
    m.m_pDlg->SetPhaseText("Saving Pre-Calculated Topographic Stresses");
    std::fprintf(report, "Saving Pre-Calculated Topographic Stresses\n\n");
    PrintTopoStress(m);
}

int TopoSOR(const RockMass& rock, const RunControl& control, ProgressDisplay& progress, double** U, int nx, int ny,
            double width, double** T, std::FILE* report)
{
    progress.BeginSORDisplay();

    const double omega = control.m_relaxFactor;
    const double q = omega * 0.25;
    const double r = 1.0 - omega;
    const double C = 2.0 / (rock.m_layerFactor * rock.m_elasticModulus) * (width * width * q);
    const double tol = control.m_convergence;
    double m = tol + 1.0;
    int n = 1;
    int X = 0, Y = 0;

    if (std::fabs(tol + 1.0) > tol) {
        while (n <= control.m_maxIterations) {
            m = 0.0;
            for (int i = 1; i <= nx; ++i) {
                double* row = U[i];
                const double* west = U[i - 1];
                const double* east = U[i + 1];
                const double* load = T[i];
                for (int j = 1; j <= ny; ++j) {
                    const double old = row[j];
                    const double nw = q * (west[j] + east[j] + row[j - 1] + row[j + 1]) + r * old - load[j] * C;
                    row[j] = nw;
                    const double d = nw - old;
                    if (std::fabs(d) > std::fabs(m)) {
                        m = d;
                        X = i;
                        Y = j;
                    }
                }
            }
            if (n % 100 == 0) {
                progress.SetIteration(n, static_cast<float>(m));
                progress.ShowElapsed();
                std::fprintf(report, "iteration number = %i, maximum displacement = %13.9lg\n", n, m);
                std::fprintf(report, "X grid location = %i, Y grid location = %i\n\n", X, Y);
            }
            n = n + 1;
            if (std::fabs(m) <= tol) break;
        }
        // Overburden stresses from an unconverged solution are wrong
        // everywhere below the hill; stop as the seam SOR does.
        if (!(std::fabs(m) <= tol)) {
            progress.SetIteration(n - 1, static_cast<float>(m));
            progress.EndSORDisplay();
            throw FatalError(Format("The topographic SOR did not converge: after the maximum of %i iterations the "
                                    "largest change was %.9g (at block %i, %i), above the convergence criterion "
                                    "%g - TSOR1\n",
                                    control.m_maxIterations, m, X, Y, tol),
                             1);
        }
    }

    progress.SetIteration(n - 1, static_cast<float>(m));
    progress.EndSORDisplay();
    std::fprintf(report, "Topographic SOR took %i iterations to converge\n\n", n - 1);
    return n - 1;
}

// Off-seam planes: displacements, slopes and strains on horizontal grids away
// from the seams.
//
// Every plane shares the block grid of the off-seam line; plane p lies at
// elevation m_offSeamZ[p].  Each step sums the displacement that every seam
// (and, with surface effects, its image mirrored about the ground surface)
// induces at the plane's blocks, derives slopes and strains from it and
// appends the five grids to the plane's own file, .of1, .of2, ...
#include "grids/off_seam.h"

#include "core/result_columns.h"
#include "core/text_file.h"

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

using tavisk::projection::Grid;

// Appends step `step` of plane p to its file, the columns of the off-seam
// column table in order: at step 1 first the grid line and the two header
// lines.  Lengths are scaled by the length factor, the other kinds unscaled.
void WriteOffSeamStep(std::FILE* f, const OffSeamGrid& g, const ResultUnits& units, const RunGrids& grids,
                      const RunControl& control, int step, int p)
{
    const std::span<const OffSeamColumn> columns = OffSeamColumns();
    const int ONX = g.m_offSeamNumX, ONY = g.m_offSeamNumY;
    if (step == 1) {
        std::fprintf(f, "%3i, %7i, %12.5g, %3i, %3i, %12.5g, %12.5g\n", control.m_numSteps, ONX * ONY,
                     g.m_offSeamBlockWidth, ONX, ONY, g.m_offSeamX, g.m_offSeamY);
        std::string names = Format("%3d", static_cast<int>(columns.size()));
        std::string labels = names;
        for (const OffSeamColumn& c : columns) {
            names += Format(", %s", c.name);
            labels += Format(", %s", c.fixedUnit != nullptr ? c.fixedUnit : UnitLabel(c.unit, units).c_str());
        }
        std::fputs((names + "\n").c_str(), f);
        std::fputs((labels + " \n").c_str(), f);
    }
    std::vector<double**> planes;
    std::vector<double> factors;
    for (const OffSeamColumn& c : columns) {
        planes.push_back((grids.*c.grid)[p]);
        factors.push_back(UnitFactor(c.unit, units));
    }
    for (int x = 1; x <= ONX; ++x) {
        for (int y = 1; y <= ONY; ++y) {
            for (std::size_t k = 0; k < planes.size(); ++k)
                std::fprintf(f, k == 0 ? "%12.5g" : ", %12.5g", planes[k][x][y] * factors[k]);
            std::fputs(" \n", f);
        }
    }
}

} // namespace

void OffSeamDisplacements(CModelDat& m, const SeamKernels& kernels, int step)
{
    const int P = m.m_numOffSeamPlanes;
    const int ONX = m.m_offSeamNumX, ONY = m.m_offSeamNumY;
    if (static_cast<int>(m.m_offSeamZ.size()) <= P)
        throw FatalError(Format("The off-seam line gives elevations for %i of the %i off-seam planes - OSD2\n",
                                m.m_offSeamZ.empty() ? 0 : static_cast<int>(m.m_offSeamZ.size()) - 1, P),
                         1);

    for (int p = 1; p <= P; ++p) {
        m.m_offSeamPath = m.m_folder + m.m_fileTitle + ".of" + Format("%i", p);
        // The first step of a run starts the file afresh; later steps append.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(m.m_offSeamPath.c_str(), step == 1 ? "w" : "a"));
        if (!file) throw FatalError("Error in Opening Off-Seam Displacement Output File - OSD1\n", 1);

        double** disp = m.m_offSeamDisp[p];
        for (int x = 1; x <= ONX; ++x)
            for (int y = 1; y <= ONY; ++y) disp[x][y] = 0.0;

        const Grid plane{disp, ONX, ONY, m.m_offSeamBlockWidth, m.m_offSeamX, m.m_offSeamY};
        const double planeZ = m.m_offSeamZ[static_cast<std::size_t>(p)];
        for (int s = 1; s <= m.m_numSeams; ++s) {
            m.m_pDlg->SetPhaseText(Format("Off-Seam Displacements, Seam %i to Grid %i", s, p));
            const Grid source{m.m_disp[s], m.m_numX, m.m_numY, m.m_elementWidth, m.m_seamX[s], m.m_seamY[s]};
            kernels.RemoteDisplacements(m, m, *m.m_pDlg, *m.m_pNotices, source, plane, m.m_seamZ[s] - planeZ, false);
            if (m.m_surfaceEffects == 1) {
                // The image of seam s, mirrored about the ground surface at Z = 0.
                m.m_pDlg->SetPhaseText(Format("Calculating Off-Seam Disp. from Mirror Seam %i", s));
                kernels.RemoteDisplacements(m, m, *m.m_pDlg, *m.m_pNotices, source, plane, -m.m_seamZ[s] - planeZ,
                                            true);
            }
        }

        RemoteStrains(m, ONX, ONY, disp, m.m_offSeamBlockWidth, m.m_offSeamSlopeX[p], m.m_offSeamSlopeY[p],
                      m.m_offSeamStrainX[p], m.m_offSeamStrainY[p], m.m_threads);

        WriteOffSeamStep(file.get(), m, m, m, m, step, p);
        CloseWrittenFile(file.release(), m.m_offSeamPath);
    }
}

// Off-seam planes: displacements, slopes and strains on horizontal grids away
// from the seams.
//
// Every plane shares the block grid of the off-seam line; plane p lies at
// elevation m_offSeamZ[p].  Each step sums the displacement that every seam
// (and, with surface effects, its image mirrored about the ground surface)
// induces at the plane's blocks, derives slopes and strains from it and
// appends the five grids to the plane's own file, .of1, .of2, ...
#include "core/model_dat.h"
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

int CModelDat::OffSeamDisplacements(int step)
{
    const int P = m_numOffSeamPlanes;
    const int ONX = m_offSeamNumX, ONY = m_offSeamNumY;
    if (static_cast<int>(m_offSeamZ.size()) <= P)
        throw FatalError(Format("The off-seam line gives elevations for %i of the %i off-seam planes - OSD2\n",
                                m_offSeamZ.empty() ? 0 : static_cast<int>(m_offSeamZ.size()) - 1, P),
                         1);

    for (int p = 1; p <= P; ++p) {
        m_offSeamPath = m_folder + m_fileTitle + ".of" + Format("%i", p);
        // The first step of a run starts the file afresh; later steps append.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(m_offSeamPath.c_str(), step == 1 ? "w" : "a"));
        if (!file) throw FatalError("Error in Opening Off-Seam Displacement Output File - OSD1\n", 1);

        double** disp = m_offSeamDisp[p];
        for (int x = 1; x <= ONX; ++x)
            for (int y = 1; y <= ONY; ++y) disp[x][y] = 0.0;

        const double planeZ = m_offSeamZ[static_cast<std::size_t>(p)];
        for (int s = 1; s <= m_numSeams; ++s) {
            m_pDlg->SetPhaseText(Format("Off-Seam Displacements, Seam %i to Grid %i", s, p));
            RemoteDisplacements(m_disp[s], m_numX, m_numY, m_elementWidth, m_seamX[s], m_seamY[s], disp, ONX, ONY,
                                m_offSeamBlockWidth, m_offSeamX, m_offSeamY, m_seamZ[s] - planeZ, 0);
            if (m_surfaceEffects == 1) {
                // The image of seam s, mirrored about the ground surface at Z = 0.
                m_pDlg->SetPhaseText(Format("Calculating Off-Seam Disp. from Mirror Seam %i", s));
                RemoteDisplacements(m_disp[s], m_numX, m_numY, m_elementWidth, m_seamX[s], m_seamY[s], disp, ONX,
                                    ONY, m_offSeamBlockWidth, m_offSeamX, m_offSeamY, -m_seamZ[s] - planeZ, 1);
            }
        }

        RemoteStrains(ONX, ONY, disp, m_offSeamBlockWidth, m_offSeamSlopeX[p], m_offSeamSlopeY[p],
                      m_offSeamStrainX[p], m_offSeamStrainY[p]);

        WriteOffSeamStep(file.get(), *this, *this, *this, *this, step, p);
        CloseWrittenFile(file.release(), m_offSeamPath);
    }
    return 0;
}

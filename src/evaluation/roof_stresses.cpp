// Roof bending stresses: the horizontal stress in the roof layer over a seam
// from the curvature of the seam's convergence, E * (t / 4) * d2w/dx2 in
// difference form, plus E times the remote horizontal strain when the remote
// strains are calculated.  Positive values are compressive.

#include "evaluation/roof_stresses.h"

#include "core/model_dat.h"
#include "solver/column_parts.h"

#include <cmath>

void RoofStresses(const RockMass& rock, const ElementGrid& grid, const ModelOptions& options, RunGrids& grids, int s,
                  int threads)
{
    const int NX = grid.m_numX, NY = grid.m_numY;
    const double E = rock.m_elasticModulus;
    const double width = grid.m_elementWidth;
    const double f = rock.m_layerThickness * E / (width * 4.0 * width);
    const bool remote = options.RemoteStrainsOn();

    double** const w = grids.m_disp[s];
    double** const sx = grids.m_roofStressX[s];
    double** const sy = grids.m_roofStressY[s];
    double** const compression = grids.m_roofCompression[s];
    double** const tension = grids.m_roofTension[s];
    double** const maximum = grids.m_roofStressMax[s];
    double** const strainX = remote ? grids.m_remoteStrainX[s] : nullptr;
    double** const strainY = remote ? grids.m_remoteStrainY[s] : nullptr;

    // Each element reads only the convergences around it and its own remote
    // strains, so the columns are split over threads.
    const int parts = tavisk::columns::PartsFor(threads, NX, NY, 3.0);
    tavisk::columns::ForColumns(parts, NX, [&](int first, int last) {
        // Edge elements read the ghost border of the convergence grid.
        for (int i = first; i <= last; ++i) {
            for (int j = 1; j <= NY; ++j) {
                sx[i][j] = (w[i - 1][j] - w[i][j] * 2.0 + w[i + 1][j]) * f;
                sy[i][j] = (w[i][j - 1] - w[i][j] * 2.0 + w[i][j + 1]) * f;
            }
        }

        if (remote) {
            for (int i = first; i <= last; ++i) {
                for (int j = 1; j <= NY; ++j) {
                    sx[i][j] += strainX[i][j] * E;
                    sy[i][j] += strainY[i][j] * E;
                }
            }
        }

        // On equal magnitudes the tension value is the maximum.
        for (int i = first; i <= last; ++i) {
            for (int j = 1; j <= NY; ++j) {
                const double X = sx[i][j];
                const double Y = sy[i][j];
                compression[i][j] = (X > Y) ? X : Y;
                tension[i][j] = (Y > X) ? X : Y;
                maximum[i][j] =
                    (std::fabs(compression[i][j]) > std::fabs(tension[i][j])) ? compression[i][j] : tension[i][j];
            }
        }
    });
}

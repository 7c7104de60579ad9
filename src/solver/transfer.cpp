// InterseamStress, RemoteDisplacements and RemoteStrains: the stress and
// displacement transfer between seams through the layered overburden, with
// their progress reports.
#include "solver/transfer.h"

#include "solver/column_parts.h"

#include <algorithm>
#include <cmath>

namespace {

using tavisk::projection::Grid;

// Progress of a projection: the gridline and bar before each source line and
// the elapsed time after it; the remote displacements also write a console
// line every tenth line.
// rowLines: where the console lines go, or null for none.
class ProjectionProgress : public tavisk::projection::RowObserver {
public:
    ProjectionProgress(ProgressDisplay& progress, Notices* rowLines) : m_progress(progress), m_rowLines(rowLines) {}
    void BeforeRow(int i, int n) override { m_progress.SetGridline(i, (100 * i) / n); }
    void AfterRow(int i, int) override
    {
        if (m_rowLines != nullptr && i % 10 == 0)
            m_rowLines->StandardOutput(Format("Calculating Remote Displacement for Row %i\n", i));
        m_progress.ShowElapsed();
    }

private:
    ProgressDisplay& m_progress;
    Notices* m_rowLines;
};

} // namespace

void InterseamStress(const RockMass& rock, const RunControl& control, ProgressDisplay& display, const Grid& src,
                     const Grid& dst, double h, bool mirror)
{
    display.BeginProjectionDisplay();
    ProjectionProgress progress(display, nullptr);
    tavisk::projection::ProjectStress(src, dst, h, rock.m_elasticModulus, rock.m_layerFactor, mirror, &progress,
                                      control.m_threads);
    display.EndProjectionDisplay();
}

void RemoteDisplacements(const RockMass& rock, const RunControl& control, ProgressDisplay& display,
                         Notices& notices, const Grid& src, const Grid& dst, double h, bool mirror)
{
    ProjectionProgress progress(display, &notices);
    tavisk::projection::ProjectDisplacement(src, dst, h, rock.m_layerFactor, mirror, &progress, control.m_threads);
    notices.StandardOutput("\n");
    display.EndProjectionDisplay();
}

namespace {

// Sign of a value, 0 for zero: a cell without displacement or without
// curvature gets no strain.
double Sign(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

} // namespace

void RemoteStrains(const ResultUnits& units, int nx, int ny, double** W, double x, double** SX, double** SY,
                   double** EX, double** EY, int threads)
{
    using tavisk::columns::ForColumns;
    // Three passes over the columns, because a slope reads the column before
    // it and a strain the slope of the column after it: every pass reads
    // only what the passes before it wrote.  Each pass costs about three
    // element updates an element.
    const int parts = tavisk::columns::PartsFor(threads, nx, ny, 3.0);

    // Slopes and curvatures are taken in meters: inch grids are converted
    // there and back.
    const bool inches = units.m_unitSystem == 0 || units.m_unitSystem == 1;
    double xm = x;
    if (inches) {
        ForColumns(parts, nx, [&](int first, int last) {
            for (int i = first; i <= last; ++i)
                for (int j = 1; j <= ny; ++j) W[i][j] *= 0.0254;
        });
        xm = x * 0.02539999969303608;
    }

    ForColumns(parts, nx, [&](int first, int last) {
        for (int i = std::max(first, 2); i <= last; ++i)
            for (int j = 1; j <= ny; ++j) SX[i][j] = (W[i][j] - W[i - 1][j]) / xm;
        for (int i = first; i <= last; ++i) {
            for (int j = 2; j <= ny; ++j) SY[i][j] = (W[i][j] - W[i][j - 1]) / xm;
            SY[i][1] = SY[i][2];
        }
    });
    for (int j = 1; j <= ny; ++j) SX[1][j] = SX[2][j];

    ForColumns(parts, nx, [&](int first, int last) {
        for (int i = std::max(first, 2); i <= std::min(last, nx - 1); ++i) {
            for (int j = 1; j <= ny; ++j) {
                const double kappa = (SX[i + 1][j] - SX[i][j]) / xm;
                EX[i][j] = -Sign(W[i][j]) * Sign(kappa) * std::sqrt(0.024 * std::fabs(kappa));
            }
        }
        for (int i = first; i <= last; ++i) {
            for (int j = 2; j <= ny - 1; ++j) {
                const double kappa = (SY[i][j + 1] - SY[i][j]) / xm;
                EY[i][j] = -Sign(W[i][j]) * Sign(kappa) * std::sqrt(0.024 * std::fabs(kappa));
            }
            EY[i][1] = EY[i][2];
            EY[i][ny] = EY[i][ny - 1];
        }
        // Nothing reads these columns of W after their strains.
        if (inches)
            for (int i = first; i <= last; ++i)
                for (int j = 1; j <= ny; ++j) W[i][j] /= 0.0254;
    });
    for (int j = 1; j <= ny; ++j) {
        EX[1][j] = EX[2][j];
        EX[nx][j] = EX[nx - 1][j];
    }
}

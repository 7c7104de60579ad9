/*
 * Computes seam stresses and displacements, and the effect of one grid on another, with plain
 * loops over one-based grids. SeamSOR alternates ElementStress and Sweep, which share the
 * displacement and stress grids, until the largest change is within the tolerance. Sweep also
 * reads a border at index 0 and one past the last element, so the displacement grid must include
 * it. InterseamStress and RemoteDisplacements add to their destination, so contributions of
 * several sources pile up and the caller decides when to clear it.
 */
#include "support/reference_kernels.h"

#include "input/step_codes.h"
#include "solver/element_stress.h"

#include <cmath>

namespace reference {

// Sets each element's stress from its strain, displacement over thickness, by the law its code
// selects. Thickness must not be zero. The old stress matters for index 53, so the grid has to be
// kept between calls.
void ElementStress(CModelDat& m, double** disp, double** stress, char** codes, double thickness)
{
    for (int i = 1; i <= m.m_numX; i++) {
        for (int j = 1; j <= m.m_numY; j++) {
            const int c = CodeToIndex(codes[i][j], *m.m_pNotices);
            if (c >= 0 && c <= 51) {
                const double e = disp[i][j] / thickness;
                const double* P = m.m_materialProps[c];
                switch (m.m_materialType[c]) {
                case 1: stress[i][j] = P[0] * e; break;
                case 2:
                    // Rises to P[0] at strain P[1], goes in a straight line to P[2] at strain
                    // P[3], then stays there. With P = {10, 0.01, 4, 0.03}, a strain of 0.02 gives
                    // 0.5 * (4 - 10) + 10 = 7.
                    if (e < P[1]) stress[i][j] = P[0] / P[1] * e;
                    else if (e < P[3]) stress[i][j] = (e - P[1]) / (P[3] - P[1]) * (P[2] - P[0]) + P[0];
                    else stress[i][j] = P[2];
                    break;
                case 3:
                    // Both branches give P[0] at strain P[1], so the stress has no jump where the
                    // slope changes to P[2].
                    if (e < P[1]) stress[i][j] = P[0] / P[1] * e;
                    else stress[i][j] = (e - P[1]) * P[2] + P[0];
                    break;
                case 4: {
                    // The same two-slope law as type 3, with the strain first divided by P[3].
                    const double g = e / P[3];
                    if (g < P[1]) stress[i][j] = P[0] / P[1] * g;
                    else stress[i][j] = (g - P[1]) * P[2] + P[0];
                    break;
                }
                case 5: {
                    // P[0] and P[1] must differ, since b is a divisor below. The curve starts at
                    // zero with slope P[0] / P[3].
                    const double b = (P[1] - P[0]) / P[2];
                    stress[i][j] = (std::exp(e / P[3] * b) - 1) * (P[0] / b);
                    break;
                }
                case 6: stress[i][j] = e / P[2] * P[0]; break;
                default: ElementStressError(*m.m_pNotices, c, i, j);
                }
            } else if (c == 53) {
                const double e = disp[i][j] / thickness;
                // No stress until the displacement exceeds the thickness, that is, until the
                // opening has closed.
                if (e <= 1) {
                    stress[i][j] = 0;
                } else {
                    // Only a tenth of the new value enters per call, which damps the sudden onset
                    // of contact. With e = 1.5 and a modulus of 2e10, stress goes from 0 to 1e9,
                    // then 1.9e9, and tends to 1e10 if e stays put.
                    stress[i][j] = 0.1 * (e - 1) * m.m_elasticModulus + 0.9 * stress[i][j];
                    ReportRoofFloorContact(m, *m.m_pNotices, i, j);
                }
            } else {
                ElementStressError(*m.m_pNotices, c, i, j);
            }
        }
    }
}

// Makes one relaxation pass over w in place and returns the largest change with its sign; X and Y
// receive its position and stay as they were if nothing changed.
double Sweep(CModelDat& m, double** w, int nx, int ny, double width, double** stress, double** overburden,
             double** mirror, double** interseam, bool fault, int& X, int& Y)
{
    const double omega = m.m_relaxFactor;
    // A quarter of omega, because it multiplies the sum of four neighbours, not their mean.
    const double q = omega * 0.25;
    const double r = 1 - omega;
    const double C = 2 / (m.m_layerFactor * m.m_elasticModulus) * (width * width * q);

    // A side set to 1 gets its border copied from the edge elements before each sweep, so no
    // difference exists across that side; otherwise the border keeps its values.
    if (m.m_bcNorth == 1)
        for (int i = 0; i <= m.m_numX + 1; i++) w[i][m.m_numY + 1] = w[i][m.m_numY];
    if (m.m_bcEast == 1)
        for (int j = 0; j <= m.m_numY + 1; j++) w[m.m_numX + 1][j] = w[m.m_numX][j];
    if (m.m_bcSouth == 1)
        for (int i = 0; i <= m.m_numX + 1; i++) w[i][0] = w[i][1];
    if (m.m_bcWest == 1)
        for (int j = 0; j <= m.m_numY + 1; j++) w[0][j] = w[1][j];

    double largest = 0;
    for (int i = 1; i <= nx; i++) {
        for (int j = 1; j <= ny; j++) {
            const double old = w[i][j];
            double west = w[i - 1][j], east = w[i + 1][j], south = w[i][j - 1], north = w[i][j + 1];
            if (fault && i >= m.m_faultXFirst && i <= m.m_faultXLast && j >= m.m_faultYFirst &&
                j <= m.m_faultYLast) {
                // An element beside the fault sees its own value in place of the neighbour across
                // it, which cuts the coupling. With m_faultXFirst = 5 and m_faultXLast = 6, column
                // 5 ignores 6 and column 6 ignores 5.
                if (m.m_faultParallelY != 0) {
                    if (i == m.m_faultXFirst) east = old;
                    else west = old;
                } else {
                    if (j == m.m_faultYFirst) north = old;
                    else south = old;
                }
            }
            // West and south neighbours inside the grid already hold this sweep's values, east and
            // north the previous ones, so the loop order affects the result. The load term
            // vanishes when stress balances the overburden, mirror and interseam parts.
            w[i][j] = q * (west + east + south + north) + r * old -
                      C * (stress[i][j] - overburden[i][j] - mirror[i][j] - interseam[i][j]);
            const double d = w[i][j] - old;
            // Compares magnitudes but keeps the sign; on a tie the first element found stays.
            if (std::fabs(d) > std::fabs(largest)) {
                largest = d;
                X = i;
                Y = j;
            }
        }
    }
    return largest;
}

// Iterates one seam to convergence and returns the number of sweeps. On return the stress grid has
// been recomputed from the final displacements.
int SeamSOR(CModelDat& m, double** disp, char** codes, int s, int nx, int ny, double width, double thickness,
            double** stress, double** overburden, double** mirror, double** interseam, std::FILE* report,
            bool fault)
{
    m.m_pDlg->BeginSORDisplay();
    const double tol = m.m_convergence;
    // Starts above the tolerance; this is also the change recorded if the limit is below 1 and no
    // sweep runs.
    double largest = tol + 1;
    int n = 1, X = 0, Y = 0;
    if (m.m_maxIterations >= 1 && std::fabs(tol + 1) > tol) {
        do {
            reference::ElementStress(m, disp, stress, codes, thickness);
            largest = Sweep(m, disp, nx, ny, width, stress, overburden, mirror, interseam, fault, X, Y);
            if (n % 100 == 0) {
                m.m_pDlg->SetIteration(n, static_cast<float>(largest));
                m.m_pDlg->ShowElapsed();
                std::fprintf(report, "iteration number = %i, maximum displacement = %13.9lg\n", n, largest);
                std::fprintf(report, "X grid location = %i, Y grid location = %i\n\n", X, Y);
            }
            // Tested before convergence, so the sweep that reaches the limit throws even if its
            // change is small enough: a limit of 5000 allows 4999 sweeps for a normal return. The
            // steps after the loop are then skipped.
            if (n == m.m_maxIterations) throw FatalError("Maximum Number of Iterations Reached - SOR1", 1);
            n++;
        } while (std::fabs(largest) > tol);
    }
    // Keeps the last two results of seam s; the older one must move before it is overwritten.
    m.m_sorMaxChange[s][0] = m.m_sorMaxChange[s][1];
    m.m_sorMaxChange[s][1] = largest;
    // n was already raised after the last sweep, so n - 1 is the number done.
    m.m_pDlg->SetIteration(n - 1, static_cast<float>(largest));
    m.m_pDlg->EndSORDisplay();
    // The stresses in the loop predate the last sweep, so they are worked out once more. Index 53
    // elements in contact take another damped step here.
    reference::ElementStress(m, disp, stress, codes, thickness);
    return n - 1;
}

namespace {
// Truncation towards zero and the clamping of a window to 1..n.
void Window(double p, double A, int n, int& lo, int& hi)
{
    // For p = 10.5, A = 3 and n = 20 the window is 7 to 14.
    lo = static_cast<int>(p - A - 0.5);
    hi = static_cast<int>(p + A + 0.5);
    // A window wholly outside the grid becomes empty, with lo greater than hi, so the caller's
    // loops run zero times: 1 to 0 below the grid, n + 1 to n above it.
    if (lo < 1) {
        lo = 1;
        if (hi < 1) hi = 0;
    }
    if (hi > n) {
        hi = n;
        if (lo > n) lo = n + 1;
    }
}
} // namespace

// Adds to dst the stress caused by each source element of width a, at vertical distance h, on
// destination elements of width e. h must not be zero, as K divides by its square.
void InterseamStress(const RockMass& rock, ProgressDisplay& display, double** src, int nbx, int nby, double a,
                     double srcX, double srcY, double** dst, int nx, int ny, double e, double dstX, double dstY,
                     double h, int mirror)
{
    display.BeginProjectionDisplay();
    const double E = rock.m_elasticModulus, lambda = rock.m_layerFactor;
    const double K = E / (lambda * 25.132741228718345 * h * h) * a * a;
    const double D = 4 * lambda * std::fabs(h);
    // Reach of a source element, counted in destination elements: h = 50 and e = 5 give 40.
    // Elements beyond the window get nothing.
    const double A = 4 * std::fabs(h) / e;
    const double rho = a / e;
    const double u = (srcX - dstX) / e;
    const double v = (srcY - dstY) / e;
    // Flips the source in place instead of copying it; the matching loop at the end restores it,
    // so src must be writable and not be read elsewhere meanwhile.
    if (mirror == 1)
        for (int i = 1; i <= nbx; i++)
            for (int j = 1; j <= nby; j++) src[i][j] = -src[i][j];
    for (int i = 1; i <= nbx; i++) {
        display.SetGridline(i, (100 * i) / nbx);
        // Centre of the source element as a destination index. With a = 10, e = 5 and equal
        // origins, i = 1 gives 1.5, midway between elements 1 and 2.
        const double p = (i - 0.5) * rho + 0.5 + u;
        int k1, k2;
        Window(p, A, nx, k1, k2);
        const double xc = (i - 0.5) * a + srcX;
        for (int j = 1; j <= nby; j++) {
            const double q = (j - 0.5) * rho + 0.5 + v;
            int l1, l2;
            Window(q, A, ny, l1, l2);
            const double yc = (j - 0.5) * a + srcY;
            for (int k = k1; k <= k2; k++) {
                for (int l = l1; l <= l2; l++) {
                    const double dx = (k - 0.5) * e + dstX - xc;
                    const double dy = (l - 0.5) * e + dstY - yc;
                    const double S = (dy * dy + dx * dx) / D;
                    // The factor S - 1 changes sign where the squared horizontal distance equals
                    // D: straight above or below the source the addition is -K times the source
                    // value, farther out it has the opposite sign.
                    dst[k][l] += std::exp(-S) * (src[i][j] * K * (S - 1));
                }
            }
        }
        display.ShowElapsed();
    }
    if (mirror == 1)
        for (int i = 1; i <= nbx; i++)
            for (int j = 1; j <= nby; j++) src[i][j] = -src[i][j];
    display.EndProjectionDisplay();
}

// Adds the displacement caused by each source element to every destination element, with no
// window, so the work grows with the product of both grid sizes.
void RemoteDisplacements(const RockMass& rock, ProgressDisplay& display, Notices& notices, double** src, int nsx,
                         int nsy, double a, double srcX, double srcY, double** dst, int nx, int ny, double e,
                         double dstX, double dstY, double h, int mirror)
{
    const double lambda = rock.m_layerFactor;
    // h keeps its sign here, so points on opposite sides of the source get opposite displacements,
    // while D uses the magnitude to make the exponential decay on both sides. h must not be zero.
    const double K = 1 / (lambda * 25.132741228718345 * h) * a * a;
    const double D = std::fabs(h) * (lambda * 4);
    if (mirror == 1)
        for (int i = 1; i <= nsx; i++)
            for (int j = 1; j <= nsy; j++) src[i][j] = -src[i][j];
    for (int i = 1; i <= nsx; i++) {
        display.SetGridline(i, (100 * i) / nsx);
        for (int j = 1; j <= nsy; j++) {
            for (int k = 1; k <= nx; k++) {
                for (int l = 1; l <= ny; l++) {
                    const double dx = (k - 0.5) * e + dstX - ((i - 0.5) * a + srcX);
                    const double dy = (l - 0.5) * e + dstY - ((j - 0.5) * a + srcY);
                    dst[k][l] += std::exp(-(dy * dy + dx * dx) / D) * (K * src[i][j]);
                }
            }
        }
        if (i % 10 == 0) notices.StandardOutput(Format("Calculating Remote Displacement for Row %i\n", i));
        display.ShowElapsed();
    }
    // Negating twice gives back the exact source values.
    if (mirror == 1)
        for (int i = 1; i <= nsx; i++)
            for (int j = 1; j <= nsy; j++) src[i][j] = -src[i][j];
    notices.StandardOutput("\n");
    display.EndProjectionDisplay();
}

} // namespace reference

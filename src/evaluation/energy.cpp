// Element energies and the energy released between steps.
//
// For every element the work done on it along its material's loading path
// (W), the part that elastic unloading gives back (U) and the dissipated rest
// (D = W - U).  From the second step on the element is compared with its own
// state at the end of the previous step, kept in the previous-step grids, to
// give the stored, kinetic and total energy released.

#include "core/model_dat.h"
#include "input/step_codes.h"

#include <cmath>

namespace {

const char* const kLocationLine = "i = %i, j = %i, integer code = %i\n";

} // namespace

void CModelDat::CalcEnergy(int step, int seam)
{
    const int NX = m_numX, NY = m_numY;
    const double thickness = m_seamThickness[seam];
    const double area = m_elementWidth * m_elementWidth;

    char** const codes = m_codes[seam];
    double** const disp = m_disp[seam];
    double** const stress = m_seamStress[seam];
    double** const W = m_inputEnergy[seam];
    double** const U = m_storedEnergy[seam];
    double** const D = m_dissipatedEnergy[seam];
    double** const SR = m_storedReleased[seam];
    double** const KR = m_kineticReleased[seam];
    double** const TR = m_totalReleased[seam];

    // 1.
    for (int x = 1; x <= NX; ++x) {
        for (int y = 1; y <= NY; ++y) {
            W[x][y] = 0.0;
            U[x][y] = 0.0;
            D[x][y] = 0.0;
            SR[x][y] = 0.0;
            KR[x][y] = 0.0;
            TR[x][y] = 0.0;
        }
    }

    // 2. Energies of the current state.
    for (int x = 1; x <= NX; ++x) {
        for (int y = 1; y <= NY; ++y) {
            const int k = CodeToIndex(codes[x][y], *m_pNotices);
            if (k == kMinedOutCode) {
                W[x][y] = 0.0;
                U[x][y] = 0.0;
                D[x][y] = 0.0;
                continue;
            }
            if (k == kInvalidZeroCode || k < 0 || k > kMinedOutCode) {
                const bool zero = (k == kInvalidZeroCode);
                const std::string message =
                    zero ? "Material Code Out of Range in Energy Calculation Routine - EC1\n"
                         : "Material Code Out of Range in Energy Calculation Routine - EC2\n";
                const std::string location = Format(kLocationLine, x, y, k);
                Console(message);
                Console(location);
                throw FatalError(message, zero ? 1 : 2, location);
            }
            const double e = disp[x][y] / thickness;
            switch (m_materialType[k]) {
            case 1: LinearElasticCoalEnergy(k, e, seam, W[x][y], U[x][y], D[x][y]); break;
            case 2: StrainSofteningEnergy(k, e, seam, W[x][y], U[x][y], D[x][y]); break;
            case 3: ElasticPlasticEnergy(k, e, seam, W[x][y], U[x][y], D[x][y]); break;
            case 4: BilinearGobEnergy(k, e, seam, W[x][y], U[x][y], D[x][y]); break;
            case 5: StrainHardeningGobEnergy(k, e, seam, W[x][y], U[x][y], D[x][y]); break;
            case 6: LinearElasticGobEnergy(k, e, seam, W[x][y], U[x][y], D[x][y]); break;
            default: {
                const std::string message = "Material Code Out of Range in Energy Calculation Routine - EC3\n";
                const std::string location = Format(kLocationLine, x, y, k);
                Console(message);
                Console(location);
                throw FatalError(message, 3, location);
            }
            }
        }
    }

    // The previous-step grids exist only when the run has more than one step.
    const bool havePrevious = m_prevStoredEnergy.Held() && m_prevDissipatedEnergy.Held() && m_prevDisp.Held() &&
                              m_prevSeamStress.Held() && m_prevCodes.Held();
    if (!havePrevious) return;

    double** const Uprev = m_prevStoredEnergy[seam];
    double** const Dprev = m_prevDissipatedEnergy[seam];
    double** const dprev = m_prevDisp[seam];
    double** const sprev = m_prevSeamStress[seam];

    if (step > 1) {
        // 3. Released energies against the previous step, then the current
        // state becomes the previous one.
        char** const prevCodes = m_prevCodes[seam];
        for (int x = 1; x <= NX; ++x) {
            for (int y = 1; y <= NY; ++y) {
                const char c = codes[x][y];
                const char p = prevCodes[x][y];
                const double sigma = stress[x][y];
                const double dd = disp[x][y] - dprev[x][y];
                if (c == p) {
                    SR[x][y] = Uprev[x][y] - U[x][y];
                    TR[x][y] = D[x][y] - Dprev[x][y];
                    KR[x][y] = 0.0;
                } else if (CodeToIndex(c, *m_pNotices) == kMinedOutCode) {
                    SR[x][y] = Uprev[x][y];
                    KR[x][y] = 0.5 * sprev[x][y] * dd * area;
                    TR[x][y] = KR[x][y] + SR[x][y];
                } else if (CodeToIndex(p, *m_pNotices) == kMinedOutCode) {
                    SR[x][y] = -U[x][y];
                    KR[x][y] = 0.5 * sigma * dd * area;
                    TR[x][y] = KR[x][y] + SR[x][y];
                } else {
                    const int kc = CodeToIndex(c, *m_pNotices);
                    const int kp = CodeToIndex(p, *m_pNotices);
                    const int tc = (kc >= 0 && kc < kMaxMaterials) ? m_materialType[kc] : 0;
                    const int tp = (kp >= 0 && kp < kMaxMaterials) ? m_materialType[kp] : 0;
                    if (tc < 1 || tc > 6 || tp < 1 || tp > 6) {
                        const std::string message =
                            "Material Code Change is Out of Range in Energy Calculation Routine - EC4\n";
                        Console(message);
                        Console(Format(kLocationLine, x, y, kc));
                        throw FatalError(
                            message, 3,
                            Format("i = %i, j = %i, old integer code = %i, integer code = %i\n", x, y, kp, kc));
                    }
                    SR[x][y] = Uprev[x][y] - U[x][y];
                    TR[x][y] = 0.5 * (sprev[x][y] + sigma) * dd * area + SR[x][y];
                    KR[x][y] = TR[x][y] - SR[x][y];
                }
                Uprev[x][y] = U[x][y];
                Dprev[x][y] = D[x][y];
                dprev[x][y] = disp[x][y];
                sprev[x][y] = sigma;
            }
        }
    } else if (step == 1 && m_numSteps > 1) {
        // 4. The first step only records its state.
        for (int x = 1; x <= NX; ++x) {
            for (int y = 1; y <= NY; ++y) {
                Uprev[x][y] = U[x][y];
                Dprev[x][y] = D[x][y];
                dprev[x][y] = disp[x][y];
                sprev[x][y] = stress[x][y];
            }
        }
    }
}

void CModelDat::LinearElasticCoalEnergy(int k, double e, int seam, double& W, double& U, double& D)
{
    const double V = m_elementWidth * m_elementWidth * m_seamThickness[seam];
    const double E = m_materialProps[k][0];
    W = 0.5 * E * (e * e) * V;
    U = W;
    D = W - U;
}

void CModelDat::StrainSofteningEnergy(int k, double e, int seam, double& W, double& U, double& D)
{
    const double V = m_elementWidth * m_elementWidth * m_seamThickness[seam];
    const double sp = m_materialProps[k][0];
    const double ep = m_materialProps[k][1];
    const double sr = m_materialProps[k][2];
    const double er = m_materialProps[k][3];
    const double E0 = sp / ep;
    if (e < ep) {
        W = 0.5 * E0 * (e * e) * V;
        U = W;
    } else if (e < er) {
        const double s = sp + (sr - sp) * (e - ep) / (er - ep);
        W = (0.5 * sp * ep + 0.5 * (sp + s) * (e - ep)) * V;
        U = s * s / (2.0 * E0) * V;
    } else {
        W = (0.5 * sp * ep + 0.5 * (sp + sr) * (er - ep) + sr * (e - er)) * V;
        U = sr * sr / (2.0 * E0) * V;
    }
    D = W - U;
}

void CModelDat::ElasticPlasticEnergy(int k, double e, int seam, double& W, double& U, double& D)
{
    const double V = m_elementWidth * m_elementWidth * m_seamThickness[seam];
    const double sp = m_materialProps[k][0];
    const double ep = m_materialProps[k][1];
    const double Ep = m_materialProps[k][2];
    const double E0 = sp / ep;
    if (e < ep) {
        W = 0.5 * E0 * (e * e) * V;
        U = W;
    } else {
        const double s = sp + Ep * (e - ep);
        W = (0.5 * sp * ep + 0.5 * (sp + s) * (e - ep)) * V;
        U = s * s / (2.0 * E0) * V;
    }
    D = W - U;
}

void CModelDat::BilinearGobEnergy(int k, double e, int seam, double& W, double& U, double& D)
{
    const double V = m_elementWidth * m_elementWidth * m_seamThickness[seam];
    const double s0 = m_materialProps[k][0];
    const double e0 = m_materialProps[k][1];
    const double H = m_materialProps[k][2];
    const double h = m_materialProps[k][3];
    const double er = e / h; // strain over the gob height
    if (er < e0) {
        const double s = s0 * er / e0;
        W = 0.5 * s * er * V;
        U = s * s / (2.0 * H) * V;
    } else {
        const double s = s0 + H * (er - e0);
        W = (0.5 * s0 * e0 + 0.5 * (s0 + s) * (er - e0)) * V;
        U = s * s / (2.0 * H) * V;
    }
    D = W - U;
    W = W * h;
    U = U * h;
    D = D * h;
}

void CModelDat::StrainHardeningGobEnergy(int k, double e, int seam, double& W, double& U, double& D)
{
    const double V = m_elementWidth * m_elementWidth * m_seamThickness[seam];
    const double E0 = m_materialProps[k][0];
    const double Ef = m_materialProps[k][1];
    const double sm = m_materialProps[k][2];
    const double h = m_materialProps[k][3];
    const double b = (Ef - E0) / sm;
    const double er = e / h; // strain over the gob height
    const double s = StrainHardeningGobStress(k, e);
    W = (E0 / (b * b) * (std::exp(b * er) - 1.0) - E0 / b * er) * V;
    U = s * s / (2.0 * Ef) * V;
    D = W - U;
    W = W * h;
    U = U * h;
    D = D * h;
}

void CModelDat::LinearElasticGobEnergy(int k, double e, int seam, double& W, double& U, double& D)
{
    const double V = m_elementWidth * m_elementWidth * m_seamThickness[seam];
    const double E = m_materialProps[k][0];
    const double h = m_materialProps[k][2];
    const double er = e / h; // strain over the gob height
    W = 0.5 * E * (er * er) * V;
    U = W;
    D = W - U;
    W = W * h;
    U = U * h;
    D = D * h;
}

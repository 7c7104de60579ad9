// Element energies and the energy released between steps (energy.h).
#include "evaluation/energy.h"

#include "core/material_laws.h"
#include "core/model_dat.h"
#include "input/step_codes.h"
#include "solver/column_parts.h"

namespace {

const char* const kLocationLine = "i = %i, j = %i, integer code = %i\n";

// EC1 ('0') or EC2 (no material, not mined out) at element (x, y).
[[noreturn]] void CodeError(Notices& notices, int x, int y, int k)
{
    const bool zero = (k == kInvalidZeroCode);
    const std::string message = zero ? "Material Code Out of Range in Energy Calculation Routine - EC1\n"
                                     : "Material Code Out of Range in Energy Calculation Routine - EC2\n";
    const std::string location = Format(kLocationLine, x, y, k);
    notices.StandardOutput(message);
    notices.StandardOutput(location);
    throw FatalError(message, zero ? 1 : 2, location);
}

// EC3: material k has a type without a law.
[[noreturn]] void TypeError(Notices& notices, int x, int y, int k)
{
    const std::string message = "Material Code Out of Range in Energy Calculation Routine - EC3\n";
    const std::string location = Format(kLocationLine, x, y, k);
    notices.StandardOutput(message);
    notices.StandardOutput(location);
    throw FatalError(message, 3, location);
}

// EC4: a changed code of which either side has no law; the console line names
// the current index, the second box both.
[[noreturn]] void ChangeError(Notices& notices, int x, int y, int kp, int kc)
{
    const std::string message = "Material Code Change is Out of Range in Energy Calculation Routine - EC4\n";
    notices.StandardOutput(message);
    notices.StandardOutput(Format(kLocationLine, x, y, kc));
    throw FatalError(message, 3, Format("i = %i, j = %i, old integer code = %i, integer code = %i\n", x, y, kp, kc));
}

bool HasLaw(const MaterialTable& materials, int k)
{
    return k >= 0 && k < kMaxMaterials && tavisk::laws::LawOfType(materials.m_materialType[k]) != nullptr;
}

// The previous-step grids exist only when the run has more than one step.
bool HavePrevious(const RunGrids& m)
{
    return m.m_prevStoredEnergy.Held() && m.m_prevDissipatedEnergy.Held() && m.m_prevDisp.Held() &&
           m.m_prevSeamStress.Held() && m.m_prevCodes.Held();
}

// The grids of one seam that the energy phase reads and writes; the
// previous-step ones only when the run keeps them.
struct SeamGrids {
    char** codes;
    double **disp, **stress;
    double **W, **U, **D, **SR, **KR, **TR;
    double **Uprev = nullptr, **Dprev = nullptr, **dprev = nullptr, **sprev = nullptr;

    SeamGrids(const RunGrids& m, int seam)
        : codes(m.m_codes[seam]), disp(m.m_disp[seam]), stress(m.m_seamStress[seam]), W(m.m_inputEnergy[seam]),
          U(m.m_storedEnergy[seam]), D(m.m_dissipatedEnergy[seam]), SR(m.m_storedReleased[seam]),
          KR(m.m_kineticReleased[seam]), TR(m.m_totalReleased[seam])
    {
        if (!HavePrevious(m)) return;
        Uprev = m.m_prevStoredEnergy[seam];
        Dprev = m.m_prevDissipatedEnergy[seam];
        dprev = m.m_prevDisp[seam];
        sprev = m.m_prevSeamStress[seam];
    }
};

} // namespace

void StepEnergies(const ElementGrid& grid, const SeamSet& seams, const MaterialTable& materials, RunGrids& grids,
                  Notices& notices, int seam, int threads)
{
    const int NX = grid.m_numX, NY = grid.m_numY;
    const double thickness = seams.m_seamThickness[seam];
    const double volume = grid.m_elementWidth * grid.m_elementWidth * thickness;
    const SeamGrids g(grids, seam);
    char** const codes = g.codes;
    double **const disp = g.disp, **const W = g.W, **const U = g.U, **const D = g.D;
    double **const SR = g.SR, **const KR = g.KR, **const TR = g.TR;

    // Every part clears its columns and then evaluates them: the values do
    // not depend on other columns, and the notices and the first error come
    // out in one-thread order (solver/column_parts.h).
    const int parts = tavisk::columns::PartsFor(threads, NX, NY, 20.0);
    tavisk::columns::ForColumns(parts, NX, notices, [&](int first, int last, Notices& told) {
        for (int x = first; x <= last; ++x) {
            for (int y = 1; y <= NY; ++y) {
                W[x][y] = U[x][y] = D[x][y] = 0.0;
                SR[x][y] = KR[x][y] = TR[x][y] = 0.0;
            }
        }
        for (int x = first; x <= last; ++x) {
            for (int y = 1; y <= NY; ++y) {
                const int k = CodeToIndex(codes[x][y], told);
                if (k == kMinedOutCode) continue;
                if (k == kInvalidZeroCode || k < 0 || k > kMinedOutCode) CodeError(told, x, y, k);
                const tavisk::laws::MaterialLaw* law = tavisk::laws::LawOfType(materials.m_materialType[k]);
                if (law == nullptr) TypeError(told, x, y, k);
                const tavisk::laws::Energies en =
                    law->energy(materials.m_materialProps[k], disp[x][y] / thickness, volume);
                W[x][y] = en.W;
                U[x][y] = en.U;
                D[x][y] = en.D;
            }
        }
    });
}

void ReleasedEnergies(const ElementGrid& grid, const MaterialTable& materials, RunGrids& grids, Notices& notices,
                      int seam, int threads)
{
    const int NX = grid.m_numX, NY = grid.m_numY;
    const double area = grid.m_elementWidth * grid.m_elementWidth;
    const SeamGrids g(grids, seam);
    char** const codes = g.codes;
    char** const prevCodes = grids.m_prevCodes[seam];
    double **const disp = g.disp, **const stress = g.stress, **const U = g.U, **const D = g.D;
    double **const SR = g.SR, **const KR = g.KR, **const TR = g.TR;
    double **const Uprev = g.Uprev, **const Dprev = g.Dprev, **const dprev = g.dprev, **const sprev = g.sprev;

    const int parts = tavisk::columns::PartsFor(threads, NX, NY, 4.0);
    tavisk::columns::ForColumns(parts, NX, notices, [&](int first, int last, Notices& told) {
        for (int x = first; x <= last; ++x) {
            for (int y = 1; y <= NY; ++y) {
                const char c = codes[x][y];
                const char p = prevCodes[x][y];
                const double sigma = stress[x][y];
                const double dd = disp[x][y] - dprev[x][y];
                if (c == p) {
                    SR[x][y] = Uprev[x][y] - U[x][y];
                    TR[x][y] = D[x][y] - Dprev[x][y];
                    KR[x][y] = 0.0;
                } else if (CodeToIndex(c, told) == kMinedOutCode) {
                    SR[x][y] = Uprev[x][y];
                    KR[x][y] = 0.5 * sprev[x][y] * dd * area;
                    TR[x][y] = KR[x][y] + SR[x][y];
                } else if (CodeToIndex(p, told) == kMinedOutCode) {
                    SR[x][y] = -U[x][y];
                    KR[x][y] = 0.5 * sigma * dd * area;
                    TR[x][y] = KR[x][y] + SR[x][y];
                } else {
                    const int kc = CodeToIndex(c, told);
                    const int kp = CodeToIndex(p, told);
                    if (!HasLaw(materials, kc) || !HasLaw(materials, kp)) ChangeError(told, x, y, kp, kc);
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
    });
}

void KeepStepState(const ElementGrid& grid, RunGrids& grids, int seam, int threads)
{
    const int NX = grid.m_numX, NY = grid.m_numY;
    const SeamGrids g(grids, seam);
    const int parts = tavisk::columns::PartsFor(threads, NX, NY, 1.0);
    tavisk::columns::ForColumns(parts, NX, [&](int first, int last) {
        for (int x = first; x <= last; ++x) {
            for (int y = 1; y <= NY; ++y) {
                g.Uprev[x][y] = g.U[x][y];
                g.Dprev[x][y] = g.D[x][y];
                g.dprev[x][y] = g.disp[x][y];
                g.sprev[x][y] = g.stress[x][y];
            }
        }
    });
}

void CalcEnergy(const ElementGrid& grid, const SeamSet& seams, const MaterialTable& materials,
                const RunControl& control, RunGrids& grids, Notices& notices, int step, int seam)
{
    const int threads = control.m_threads;
    StepEnergies(grid, seams, materials, grids, notices, seam, threads);
    if (!HavePrevious(grids)) return;
    if (step > 1) ReleasedEnergies(grid, materials, grids, notices, seam, threads);
    else if (step == 1 && control.m_numSteps > 1) KeepStepState(grid, grids, seam, threads);
}

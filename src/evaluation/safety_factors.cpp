// Element and pillar safety factors (safety_factors.h).
#include "evaluation/safety_factors.h"

#include "core/material_laws.h"
#include "core/model_dat.h"
#include "evaluation/pillar.h"
#include "evaluation/pillar_strength.h"
#include "input/step_codes.h"
#include "solver/column_parts.h"

namespace {

namespace laws = tavisk::laws;

const char* const kLocationLine = "i = %i, j = %i, integer code = %i\n";

// ES1 ('0'), ES2 (no material, not mined out) or ES5 (a type without a law).
[[noreturn]] void CodeError(Notices& notices, int x, int y, int k)
{
    const char* tag = (k == kInvalidZeroCode) ? "ES1" : (k >= 0 && k < kMaxMaterials) ? "ES5" : "ES2";
    const std::string message = Format("Material Code Out of Range in Element Safety Factor Routine - %s\n", tag);
    const std::string location = Format(kLocationLine, x, y, k);
    notices.StandardOutput(message);
    notices.StandardOutput(location);
    if (k == kInvalidZeroCode) throw FatalError(message, 1);
    if (k >= 0 && k < kMaxMaterials) throw FatalError(message, 5);
    throw FatalError(message, 2, location);
}

const laws::MaterialLaw* LawOfMaterial(const MaterialTable& materials, int k)
{
    return (k >= 0 && k < kMaxMaterials) ? laws::LawOfType(materials.m_materialType[k]) : nullptr;
}

// Only a pillar all of whose materials have break points (coals with a peak)
// has a curve with a highest point.
bool HasCurve(const MaterialTable& materials, Notices& notices, char** codes, const Pillar& p)
{
    for (const Element* e = p.m_firstElement; e != nullptr; e = e->m_next) {
        const laws::MaterialLaw* law = LawOfMaterial(materials, CodeToIndex(codes[e->m_x][e->m_y], notices));
        if (law == nullptr || law->breakPoints == nullptr) return false;
    }
    return true;
}

void SetFactors(const Pillar& p, double** stressOut, double** strainOut, double stressFactor, double strainFactor)
{
    for (const Element* e = p.m_firstElement; e != nullptr; e = e->m_next) {
        stressOut[e->m_x][e->m_y] = stressFactor;
        strainOut[e->m_x][e->m_y] = strainFactor;
    }
}

// The pillar's members: count[k] elements of material k, and the averages
// of their stress and strain.
struct Members {
    int count[kMaxMaterials];
    int n = 0;
    double stressAvg = 0, strainAvg = 0;
};

void CountMembers(const SeamSet& seams, const RunGrids& grids, Notices& notices, int seam, const Pillar& p,
                  Members& m)
{
    char** const codes = grids.m_codes[seam];
    double** const disp = grids.m_disp[seam];
    double** const stress = grids.m_seamStress[seam];
    const double thickness = seams.m_seamThickness[seam];
    for (int& c : m.count) c = 0;
    double stressSum = 0.0;
    double strainSum = 0.0;
    for (const Element* e = p.m_firstElement; e != nullptr; e = e->m_next) {
        const int x = e->m_x, y = e->m_y;
        ++m.count[CodeToIndex(codes[x][y], notices)];
        stressSum += stress[x][y];
        strainSum += disp[x][y] / thickness;
    }
    m.n = p.m_numElements;
    m.stressAvg = stressSum / m.n;
    m.strainAvg = strainSum / m.n;
}

} // namespace

void ElementSafetyFactors(const ElementGrid& grid, const MaterialTable& materials, Notices& notices, double*** disp,
                          char*** codes, const double* thickness, double*** out, int seam, int threads)
{
    const double h = thickness[seam];
    char** const c = codes[seam];
    double** const w = disp[seam];
    double** const sf = out[seam];
    const int parts = tavisk::columns::PartsFor(threads, grid.m_numX, grid.m_numY, 4.0);
    tavisk::columns::ForColumns(parts, grid.m_numX, notices, [&](int first, int last, Notices& told) {
        for (int x = first; x <= last; ++x) {
            for (int y = 1; y <= grid.m_numY; ++y) {
                const int k = CodeToIndex(c[x][y], told);
                if (k == kMinedOutCode) {
                    sf[x][y] = 0.0;
                    continue;
                }
                const laws::MaterialLaw* law = LawOfMaterial(materials, k);
                if (law == nullptr) CodeError(told, x, y, k);
                sf[x][y] =
                    (law->peakStrain >= 0) ? materials.m_materialProps[k][law->peakStrain] / (w[x][y] / h) : 0.0;
            }
        }
    });
}

void PillarSafetyFactors(const ElementGrid& grid, const SeamSet& seams, const MaterialTable& materials,
                         const RunGrids& grids, const RunState& state, Notices& notices, double*** stressSF,
                         double*** strainSF, int seam)
{
    double** const stressOut = stressSF[seam];
    double** const strainOut = strainSF[seam];
    char** const codes = grids.m_codes[seam];

    // Mined elements keep these zeros.  Cleared on this thread, like the
    // pillars after it: clearing is cheaper than a hand-over, and the pillar
    // loop writes most of these elements again.
    for (int x = 1; x <= grid.m_numX; ++x) {
        for (int y = 1; y <= grid.m_numY; ++y) {
            stressOut[x][y] = 0.0;
            strainOut[x][y] = 0.0;
        }
    }

    // One pillar after the other on this thread: the solid coal around the
    // workings is usually one pillar holding most of the elements, and its
    // averages are running sums in list order.
    Members members;
    for (Pillar* p = state.m_firstPillar; p != nullptr; p = p->m_next) {
        if (!HasCurve(materials, notices, codes, *p)) {
            SetFactors(*p, stressOut, strainOut, 0.0, 0.0);
            continue;
        }
        CountMembers(seams, grids, notices, seam, *p, members);
        // The highest point of the averaged curve against the averages
        // (shared with the pillar table, which reads finished runs).
        const PillarFactorPair f =
            PillarFactors(PillarCurvePeak(materials, members.count, members.n), members.stressAvg, members.strainAvg);
        SetFactors(*p, stressOut, strainOut, f.stressFactor, f.strainFactor);
    }
}

int SortUniqueStrains(int n, double* strains)
{
    // Stable insertion sort of strains[1..n-1]; strains[0] stays.
    if (n > 2) {
        for (int i = 2; i < n; ++i) {
            const double v = strains[i];
            int j = i - 1;
            while (j >= 1 && strains[j] > v) {
                strains[j + 1] = strains[j];
                --j;
            }
            strains[j + 1] = v;
        }
    }

    // Drop exact repeats, down to index 0, so a break point at 0 goes too.
    int count = n;
    for (int k = n - 2; k >= 0; --k) {
        if (strains[k + 1] == strains[k]) {
            for (int i = k + 1; i < count - 1; ++i) strains[i] = strains[i + 1];
            strains[count - 1] = 0.0;
            --count;
        }
    }
    return count;
}

int IndexOfMaximum(int n, const double* values)
{
    if (n <= 1) return 0;
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] > values[best]) best = i;
    return best;
}

// Element and pillar safety factors.
//
// The element strain factor compares an element's strain with the Peak Strain
// of its coal.  A pillar's factors come from its averaged stress-strain curve:
// the curve of every material of the pillar, weighted by the number of its
// elements, sampled at the break points of all those curves; the highest point
// of that curve against the pillar's average strain and stress.

#include "core/model_dat.h"
#include "evaluation/pillar.h"
#include "evaluation/pillar_strength.h"

namespace {

const char* const kLocationLine = "i = %i, j = %i, integer code = %i\n";

} // namespace

void CModelDat::ElementSafetyFactors(double*** disp, char*** codes, const double* thickness, double*** out,
                                     int seam)
{
    const int NX = m_numX, NY = m_numY;
    const double h = thickness[seam];
    char** const c = codes[seam];
    double** const w = disp[seam];
    double** const sf = out[seam];

    for (int x = 1; x <= NX; ++x) {
        for (int y = 1; y <= NY; ++y) {
            const int k = CodeToIndex(c[x][y]);
            if (k >= 0 && k <= kMaxMaterials - 1) {
                const int t = m_materialType[k];
                if (t < 1 || t > 6) {
                    const std::string message =
                        "Material Code Out of Range in Element Safety Factor Routine - ES5\n";
                    Console(message);
                    Console(Format(kLocationLine, x, y, k));
                    throw FatalError(message, 5);
                }
                if (t == 2 || t == 3) sf[x][y] = m_materialProps[k][1] / (w[x][y] / h);
                else sf[x][y] = 0.0;
            } else if (k == kMinedOutCode) {
                sf[x][y] = 0.0;
            } else if (k == kInvalidZeroCode) {
                const std::string message = "Material Code Out of Range in Element Safety Factor Routine - ES1\n";
                Console(message);
                Console(Format(kLocationLine, x, y, k));
                throw FatalError(message, 1);
            } else {
                const std::string message = "Material Code Out of Range in Element Safety Factor Routine - ES2\n";
                const std::string location = Format(kLocationLine, x, y, k);
                Console(message);
                Console(location);
                throw FatalError(message, 2, location);
            }
        }
    }
}

void CModelDat::PillarSafetyFactors(double*** stressSF, double*** strainSF, int seam)
{
    const int NX = m_numX, NY = m_numY;
    double** const stressOut = stressSF[seam];
    double** const strainOut = strainSF[seam];
    char** const codes = m_codes[seam];
    double** const disp = m_disp[seam];
    double** const stress = m_seamStress[seam];
    const double thickness = m_seamThickness[seam];

    // 1. Mined elements keep these zeros.
    for (int x = 1; x <= NX; ++x) {
        for (int y = 1; y <= NY; ++y) {
            stressOut[x][y] = 0.0;
            strainOut[x][y] = 0.0;
        }
    }

    int count[kMaxMaterials];

    for (Pillar* p = m_firstPillar; p != nullptr; p = p->m_next) {
        // 2.1 Only strain-softening and elastic-plastic coal have a curve with
        // a highest point; any other member gives the pillar no factors.
        bool coalOnly = true;
        for (Element* e = p->m_firstElement; e != nullptr; e = e->m_next) {
            const int k = CodeToIndex(codes[e->m_x][e->m_y]);
            const int t = (k >= 0 && k < kMaxMaterials) ? m_materialType[k] : 0;
            if (t != 2 && t != 3) {
                coalOnly = false;
                break;
            }
        }
        if (!coalOnly) {
            for (Element* e = p->m_firstElement; e != nullptr; e = e->m_next) {
                stressOut[e->m_x][e->m_y] = 0.0;
                strainOut[e->m_x][e->m_y] = 0.0;
            }
            continue;
        }

        // 2.2 Member counts and the averages of stress and strain.
        for (int k = 0; k < kMaxMaterials; ++k) count[k] = 0;
        double stressSum = 0.0;
        double strainSum = 0.0;
        for (Element* e = p->m_firstElement; e != nullptr; e = e->m_next) {
            const int x = e->m_x, y = e->m_y;
            ++count[CodeToIndex(codes[x][y])];
            stressSum += stress[x][y];
            strainSum += disp[x][y] / thickness;
        }
        const int N = p->m_numElements;
        const double stressAvg = stressSum / N;
        const double strainAvg = strainSum / N;

        // 2.3 - 2.6 The highest point of the averaged curve against the
        // averages (shared with the design outputs that read finished runs).
        const PillarFactorPair f = PillarFactors(PillarCurvePeak(*this, count, N), stressAvg, strainAvg);
        const double stressFactor = f.stressFactor;
        const double strainFactor = f.strainFactor;

        // 2.7
        for (Element* e = p->m_firstElement; e != nullptr; e = e->m_next) {
            stressOut[e->m_x][e->m_y] = stressFactor;
            strainOut[e->m_x][e->m_y] = strainFactor;
        }
    }
}

int CModelDat::SortUniqueStrains(int n, double* strains) { return SortUniqueBreakStrains(n, strains); }

int CModelDat::IndexOfMaximum(int n, const double* values) { return IndexOfLargest(n, values); }

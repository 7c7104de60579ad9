#include "evaluation/pillar_strength.h"

#include "solver/stress_laws.h"

namespace {

// Break points of one pillar: 0, then at most three per material.
constexpr int kMaxBreakPoints = 1 + 3 * kMaxMaterials;

} // namespace

PillarStrength PillarCurvePeak(const MaterialTable& materials, const int* count, int numElements)
{
    double E[kMaxBreakPoints];
    double S[kMaxBreakPoints];

    // Break-point strains of the member materials.
    int m = 0;
    E[m++] = 0.0;
    for (int k = 0; k < materials.m_numMaterials; ++k) {
        if (count[k] <= 0) continue;
        if (materials.m_materialType[k] == 2) {
            E[m++] = materials.m_materialProps[k][1];
            E[m++] = materials.m_materialProps[k][3];
            E[m++] = 1.0;
        } else if (materials.m_materialType[k] == 3) {
            E[m++] = materials.m_materialProps[k][1];
            E[m++] = 1.0;
        }
    }
    const int numPoints = SortUniqueBreakStrains(m, E);

    // The averaged curve at the break points.
    S[0] = 0.0;
    for (int i = 1; i < numPoints; ++i) {
        double sum = 0.0;
        for (int k = 0; k < kMaxMaterials; ++k) {
            if (count[k] <= 0) continue;
            const double* p = materials.m_materialProps[k];
            const double law = (materials.m_materialType[k] == 2) ? tavisk::laws::StrainSoftening(p, E[i])
                                                                   : tavisk::laws::ElasticPlastic(p, E[i]);
            sum += count[k] * law;
        }
        S[i] = sum / numElements;
    }

    const int top = IndexOfLargest(numPoints, S);
    return {E[top], S[top]};
}

PillarFactorPair PillarFactors(const PillarStrength& peak, double stressAvg, double strainAvg)
{
    // A pillar past its peak gets its strain factor for both.
    const double strainFactor = peak.strain / strainAvg;
    const double stressFactor = (strainFactor >= 1.0) ? peak.stress / stressAvg : strainFactor;
    return {stressFactor, strainFactor};
}

int SortUniqueBreakStrains(int n, double* strains)
{
    // 1. Stable insertion sort of strains[1..n-1]; strains[0] stays.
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

    // 2. Drop exact repeats, down to index 0, so a break point at 0 goes too.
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

int IndexOfLargest(int n, const double* values)
{
    if (n <= 1) return 0;
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] > values[best]) best = i;
    return best;
}

#include "evaluation/pillar_strength.h"

#include "core/material_laws.h"
#include "evaluation/safety_factors.h"

namespace {

namespace laws = tavisk::laws;

// Break points of one pillar: 0, then those of each of its materials.
constexpr int kMaxBreakPoints = 1 + laws::kMaxBreakPoints * kMaxMaterials;

const laws::MaterialLaw* LawOfMaterial(const MaterialTable& materials, int k)
{
    return (k >= 0 && k < kMaxMaterials) ? laws::LawOfType(materials.m_materialType[k]) : nullptr;
}

} // namespace

bool HasPillarCurve(const MaterialTable& materials, int k)
{
    const laws::MaterialLaw* law = LawOfMaterial(materials, k);
    return law != nullptr && law->breakPoints != nullptr;
}

namespace {

// The averaged curve at the break points of the members: returns their number.
int AveragedCurve(const MaterialTable& materials, const int* count, int numElements, double* E, double* S)
{
    // The distinct break strains of the members (E[0] = 0).
    int n = 0;
    E[n++] = 0.0;
    for (int k = 0; k < materials.m_numMaterials; ++k) {
        if (count[k] > 0) n += LawOfMaterial(materials, k)->breakPoints(materials.m_materialProps[k], E + n);
    }
    const int numPoints = SortUniqueStrains(n, E);

    // The averaged curve at the break points.
    S[0] = 0.0;
    for (int i = 1; i < numPoints; ++i) {
        double sum = 0.0;
        for (int k = 0; k < kMaxMaterials; ++k) {
            if (count[k] <= 0) continue;
            sum += count[k] * LawOfMaterial(materials, k)->stress(materials.m_materialProps[k], E[i]);
        }
        S[i] = sum / numElements;
    }
    return numPoints;
}

} // namespace

PillarStrength PillarCurvePeak(const MaterialTable& materials, const int* count, int numElements)
{
    double E[kMaxBreakPoints];
    double S[kMaxBreakPoints];
    const int numPoints = AveragedCurve(materials, count, numElements, E, S);
    const int top = IndexOfMaximum(numPoints, S);
    return {E[top], S[top]};
}

// A curve that falls by less than this share after its highest point has
// no peak: the last of a large rib element's skin softening can end just
// after a wide pillar's core has yielded, a dip of a fraction of a percent.
constexpr double kNoPeakFall = 0.01;

PillarTableStrength PillarCurveStrength(const MaterialTable& materials, const int* count, int numElements)
{
    double E[kMaxBreakPoints];
    double S[kMaxBreakPoints];
    const int numPoints = AveragedCurve(materials, count, numElements, E, S);
    // The break points below strain 1 (the last one is 1.0 for every law).
    const int below = numPoints > 1 && E[numPoints - 1] >= 1.0 ? numPoints - 1 : numPoints;
    const int top = IndexOfMaximum(below, S);
    bool falls = false;
    for (int i = top + 1; i < numPoints; ++i) falls = falls || S[i] < S[top] * (1 - kNoPeakFall);
    if (falls) return {E[top], S[top], false};
    return {E[below - 1], S[below - 1], true};
}

PillarFactorPair PillarFactors(const PillarStrength& peak, double stressAvg, double strainAvg)
{
    // A pillar past its peak gets its strain factor for both.
    const double strainFactor = peak.strain / strainAvg;
    const double stressFactor = (strainFactor >= 1.0) ? peak.stress / stressAvg : strainFactor;
    return {stressFactor, strainFactor};
}

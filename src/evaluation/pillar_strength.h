// The strength of a pillar: the highest point of its averaged stress-strain
// curve, and the two pillar safety factors measured against it.
//
//   S(e) = (sum over materials k of n_k * stress_k(e)) / N,   N = sum of n_k
//
// sampled at e = 0 and at the break points of the member laws (the law
// table's breakPoints: Peak Strain, Residual Strain and 1.0 for
// strain-softening coal; Peak Strain and 1.0 for elastic-plastic coal).  The
// strength is S at the first break point where S is highest, at strain e*.
// Against the pillar's average strain and stress:
//
//   strain factor = e* / strain_avg
//   stress factor = S(e*) / stress_avg   (the strain factor when that is below 1:
//                                         a pillar past its peak)
//
// Contract: `count[k]` (k = 0..kMaxMaterials-1) counts the members of
// material k and every counted material's law has break points; the caller
// checks that (a pillar holding any other material has no factors).
// `numElements` is the sum of the counts, at least 1.  Nothing is allocated.
// The run's pillar factor (safety_factors.cpp) and the pillar table that reads
// finished runs both call these functions, so they can never disagree on a
// pillar's strength.
#pragma once

#include "core/model_dat.h"

struct PillarStrength {
    double strain = 0; // e*, where the averaged curve is highest
    double stress = 0; // S(e*), the pillar strength
};

struct PillarFactorPair {
    double stressFactor = 0;
    double strainFactor = 0;
};

PillarStrength PillarCurvePeak(const MaterialTable& materials, const int* count, int numElements);

// The strength the pillar table reports.  It is PillarCurvePeak's, except
// where the curve does not fall after its highest point below strain 1 (a
// confined core that keeps its strength or hardens, as in wide pillars):
// then the curve has no peak, and the strength is taken at the last break
// point below strain 1, where the last member reaches its peak (or its
// residual) and beyond which the curve rises only by hardening.  The run's
// pillar factor keeps PillarCurvePeak.
struct PillarTableStrength {
    double strain = 0;
    double stress = 0;
    bool noPeak = false;
};
PillarTableStrength PillarCurveStrength(const MaterialTable& materials, const int* count, int numElements);

PillarFactorPair PillarFactors(const PillarStrength& peak, double stressAvg, double strainAvg);

// Whether a material's law has break points (a peak): only a pillar all of
// whose materials do has factors.
bool HasPillarCurve(const MaterialTable& materials, int k);

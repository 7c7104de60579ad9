// Element and pillar safety factors of one seam.
//
// Element strain factor of an unmined element of material k at strain
// e = disp / thickness:
//     SF_e = eps_peak(k) / e      when k's law has a peak (0 otherwise).
// Pillar factors: the pillar's averaged curve over its N elements, n_k of
// material k,
//     S(eps) = sum_k n_k sigma_k(eps) / N,
// sampled at the break points E_i of its materials' laws (E_0 = 0); with
// i* the first index of the highest S(E_i):
//     strain SF = E_i* / eps_avg,
//     stress SF = S(E_i*) / sigma_avg  when strain SF >= 1, else strain SF.
// A pillar holding any material whose law has no break points gets factors
// of 0, and so does every mined element.  Divisions are not guarded.
//
// Contract: both read the grid size and the material table.
// ElementSafetyFactors reads the seam's disp, codes and thickness, writes
// out[seam] over 1..NX x 1..NY and stops with a FatalError (ES1, ES2, ES5,
// after the message and location line on the console) at the first code it
// cannot evaluate.  PillarSafetyFactors needs FindPillars for the seam first
// (the state's pillar list), reads the seam's thickness and its code,
// convergence and element stress grids, and writes stressSF[seam] and
// strainSF[seam].  With threads other than 1 (0: every core) the element
// factors are split over threads by columns (solver/column_parts.h): the same
// values, notices and error as on one thread.  The pillar factors stay on the
// calling thread.
#pragma once

struct ElementGrid;
struct SeamSet;
struct MaterialTable;
struct RunGrids;
struct RunState;
class Notices;

void ElementSafetyFactors(const ElementGrid& grid, const MaterialTable& materials, Notices& notices, double*** disp,
                          char*** codes, const double* thickness, double*** out, int seam, int threads = 1);
void PillarSafetyFactors(const ElementGrid& grid, const SeamSet& seams, const MaterialTable& materials,
                         const RunGrids& grids, const RunState& state, Notices& notices, double*** stressSF,
                         double*** strainSF, int seam);

// Sorts strains[1..n-1] (stable insertion sort; strains[0] stays first) and
// removes exact repeats, down to index 0, so a break point equal to
// strains[0] goes too.  Returns the remaining count.
int SortUniqueStrains(int n, double* strains);

// The index of the largest of values[0..n-1]; the lowest one on ties, 0 when
// n <= 1.
int IndexOfMaximum(int n, const double* values);

// Element energies of one seam and the energy released since the last step.
//
// For an unmined element of material k at strain e = disp / thickness and
// volume V = width^2 thickness (core/material_laws.h, energy):
//     W = V * integral_0^e sigma_k,   U = elastic unloading energy,   D = W - U;
// mined elements have none.  From the second step on, with A = width^2,
// dd = disp - disp_prev and c, p the element's codes now and in the last step:
//     c == p:                 SR = U_prev - U,  TR = D - D_prev,  KR = 0
//     mined now:              SR = U_prev,      KR = sigma_prev dd A / 2,  TR = KR + SR
//     mined before, not now:  SR = -U,          KR = sigma dd A / 2,       TR = KR + SR
//     another material:       SR = U_prev - U,  TR = (sigma_prev + sigma) dd A / 2 + SR,  KR = TR - SR
//
// Contract: reads the grid size and element width, the seam's thickness, the
// material table and the seam's code, convergence and element stress grids;
// writes the seam's energy grids (and the previous-step grids).  The energy
// grids exist (the energy option is on); the previous-step grids exist when
// the run has more than one step, and only then is the state of the step kept
// for the next one.  A code that has no energy (EC1 '0', EC2 not a material,
// EC3 a type without a law, EC4 a changed code of such a type) stops with a
// FatalError after the console lines.  With threads other than 1 (0: every
// core; CalcEnergy takes the run control's count) the columns are split over
// threads (solver/column_parts.h): the same values, console lines and error
// as on one thread.
#pragma once

struct ElementGrid;
struct SeamSet;
struct MaterialTable;
struct RunControl;
struct RunGrids;
class Notices;

// Everything for one seam after a step: StepEnergies, then ReleasedEnergies
// (step > 1) or, in the first of several steps (control.m_numSteps), KeepStepState.
void CalcEnergy(const ElementGrid& grid, const SeamSet& seams, const MaterialTable& materials,
                const RunControl& control, RunGrids& grids, Notices& notices, int step, int seam);

// W, U and D of every element of the seam in its current state; SR, KR and TR
// set to 0.
void StepEnergies(const ElementGrid& grid, const SeamSet& seams, const MaterialTable& materials, RunGrids& grids,
                  Notices& notices, int seam, int threads = 1);

// SR, KR and TR against the previous-step grids, which then take the state of
// this step.
void ReleasedEnergies(const ElementGrid& grid, const MaterialTable& materials, RunGrids& grids, Notices& notices,
                      int seam, int threads = 1);

// The previous-step grids take the state of this step.
void KeepStepState(const ElementGrid& grid, RunGrids& grids, int seam, int threads = 1);

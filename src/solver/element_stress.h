// Element stresses of one seam from its convergences.
//
//   stress[i][j] = sigma_k(e),  e = disp[i][j] / thickness,
//
// sigma_k the law of the material k of the element's code (core/material_laws.h).
// A mined-out element carries no stress until its convergence exceeds the seam
// thickness (e > 1, roof and floor in contact); then its stress moves a tenth
// of the way towards (e - 1) E per call, E the rock modulus, and the ES1a
// warning is written.
//
// Contract: reads the rock modulus, the grid size and the material table;
// disp is the seam's convergence grid, stress its stress grid (overwritten
// element by element over 1..m_numX x 1..m_numY, nothing else is written),
// codes its code grid; the state counts the ES1a warnings.  A code '0' (ES1), a code that is no material
// and not mined out (ES2) or a material whose type has no law (ES5) stops the
// walk at that element with a FatalError after writing the message and the
// location line to the console; nothing is rolled back.
#pragma once

struct RockMass;
struct ElementGrid;
struct MaterialTable;
struct RunState;
class Notices;

void ElementStress(const RockMass& rock, const ElementGrid& grid, const MaterialTable& materials, RunState& state,
                   Notices& notices, double** disp, double** stress, char** codes, double thickness);

// The laws of materials of types 2 to 5 at strain e, by material index a.
// They read row a of the properties and do not check its type.
double StrainSofteningStress(const MaterialTable& materials, int a, double e);
double ElasticPlasticStress(const MaterialTable& materials, int a, double e);
double BilinearGobStress(const MaterialTable& materials, int a, double e);
double StrainHardeningGobStress(const MaterialTable& materials, int a, double e);

// ES1a: counts the contact (m_es1aCount) and writes the warning and its
// location line to the console.
void ReportRoofFloorContact(RunState& state, Notices& notices, int i, int j);

// ES1 / ES2 / ES5 for integer code c at element (i, j): writes the message
// and the location line to the console and throws FatalError.
[[noreturn]] void ElementStressError(Notices& notices, int c, int i, int j);

// Element stresses of one seam from its convergences: the law of each
// element's material, the mined-out rule and the material-code errors.
#include "solver/element_stress.h"

#include "core/material_laws.h"
#include "core/model_dat.h"
#include "input/step_codes.h"

namespace {
const char* const kEs1 = "Material Code Out of Range in Element Stress Routine - ES1";
const char* const kEs2 = "Material Code Out of Range in Element Stress Routine - ES2";
const char* const kEs5 = "Material Code Out of Range in Element Stress Routine - ES5";
const char* const kEs1a = "Material Strain Greater Than 1 in Element Stress Routine - ES1a\n";
const char* const kLocation = "i = %i, j = %i, integer code = %i\n";

double LawStress(const MaterialTable& materials, int type, int a, double e)
{
    return tavisk::laws::LawOfType(type)->stress(materials.m_materialProps[a], e);
}
} // namespace

double StrainSofteningStress(const MaterialTable& materials, int a, double e)
{
    return LawStress(materials, 2, a, e);
}

double ElasticPlasticStress(const MaterialTable& materials, int a, double e)
{
    return LawStress(materials, 3, a, e);
}

double BilinearGobStress(const MaterialTable& materials, int a, double e) { return LawStress(materials, 4, a, e); }

double StrainHardeningGobStress(const MaterialTable& materials, int a, double e)
{
    return LawStress(materials, 5, a, e);
}

void ReportRoofFloorContact(RunState& state, Notices& notices, int i, int j)
{
    ++state.m_es1aCount;
    notices.StandardOutput(kEs1a);
    notices.StandardOutput(Format(kLocation, i, j, kMinedOutCode));
}

void ElementStressError(Notices& notices, int c, int i, int j)
{
    const std::string location = Format(kLocation, i, j, c);
    if (c == kInvalidZeroCode) {
        notices.StandardOutput(std::string(kEs1) + "\n");
        notices.StandardOutput(location);
        throw FatalError(kEs1, 1);
    }
    if (c >= 0 && c < kInvalidZeroCode) {
        notices.StandardOutput(std::string(kEs5) + "\n");
        notices.StandardOutput(location);
        throw FatalError(kEs5, 5);
    }
    notices.StandardOutput(std::string(kEs2) + "\n");
    notices.StandardOutput(location);
    throw FatalError(kEs2, 2, location);
}

void ElementStress(const RockMass& rock, const ElementGrid& grid, const MaterialTable& materials, RunState& state,
                   Notices& notices, double** disp, double** stress, char** codes, double thickness)
{
    const double modulus = rock.m_elasticModulus;
    for (int i = 1; i <= grid.m_numX; ++i) {
        for (int j = 1; j <= grid.m_numY; ++j) {
            const int c = CodeToIndex(codes[i][j], notices);
            if (c >= 0 && c < kMaxMaterials) {
                const double e = disp[i][j] / thickness;
                const tavisk::laws::MaterialLaw* law = tavisk::laws::LawOfType(materials.m_materialType[c]);
                if (law == nullptr) ElementStressError(notices, c, i, j);
                stress[i][j] = law->stress(materials.m_materialProps[c], e);
            } else if (c == kMinedOutCode) {
                const double e = disp[i][j] / thickness;
                if (e <= 1.0) {
                    stress[i][j] = 0.0;
                } else {
                    stress[i][j] = tavisk::laws::MinedOutContact(e, modulus, stress[i][j]);
                    ReportRoofFloorContact(state, notices, i, j);
                }
            } else {
                ElementStressError(notices, c, i, j);
            }
        }
    }
}

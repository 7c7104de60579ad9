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

void ReportRoofFloorContact(CModelDat& model, int i, int j)
{
    ++model.m_es1aCount;
    model.Console(kEs1a);
    model.Console(Format(kLocation, i, j, kMinedOutCode));
}

void ElementStressError(const CModelDat& model, int c, int i, int j)
{
    const std::string location = Format(kLocation, i, j, c);
    if (c == kInvalidZeroCode) {
        model.Console(std::string(kEs1) + "\n");
        model.Console(location);
        throw FatalError(kEs1, 1);
    }
    if (c >= 0 && c < kInvalidZeroCode) {
        model.Console(std::string(kEs5) + "\n");
        model.Console(location);
        throw FatalError(kEs5, 5);
    }
    model.Console(std::string(kEs2) + "\n");
    model.Console(location);
    throw FatalError(kEs2, 2, location);
}

void ElementStress(CModelDat& model, double** disp, double** stress, char** codes, double thickness)
{
    const double modulus = model.m_elasticModulus;
    for (int i = 1; i <= model.m_numX; ++i) {
        for (int j = 1; j <= model.m_numY; ++j) {
            const int c = CodeToIndex(codes[i][j], *model.m_pNotices);
            if (c >= 0 && c < kMaxMaterials) {
                const double e = disp[i][j] / thickness;
                const tavisk::laws::MaterialLaw* law = tavisk::laws::LawOfType(model.m_materialType[c]);
                if (law == nullptr) ElementStressError(model, c, i, j);
                stress[i][j] = law->stress(model.m_materialProps[c], e);
            } else if (c == kMinedOutCode) {
                const double e = disp[i][j] / thickness;
                if (e <= 1.0) {
                    stress[i][j] = 0.0;
                } else {
                    stress[i][j] = tavisk::laws::MinedOutContact(e, modulus, stress[i][j]);
                    ReportRoofFloorContact(model, i, j);
                }
            } else {
                ElementStressError(model, c, i, j);
            }
        }
    }
}

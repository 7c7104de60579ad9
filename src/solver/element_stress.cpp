// Element stresses of one seam from its convergences: the law of each
// element's material, the mined-out rule and the material-code errors.
#include "core/model_dat.h"
#include "input/step_codes.h"
#include "solver/stress_laws.h"

namespace {
const char* const kEs1 = "Material Code Out of Range in Element Stress Routine - ES1";
const char* const kEs2 = "Material Code Out of Range in Element Stress Routine - ES2";
const char* const kEs5 = "Material Code Out of Range in Element Stress Routine - ES5";
const char* const kEs1a = "Material Strain Greater Than 1 in Element Stress Routine - ES1a\n";
const char* const kLocation = "i = %i, j = %i, integer code = %i\n";
} // namespace

double CModelDat::StrainSofteningStress(int a, double e) const
{
    return tavisk::laws::StrainSoftening(m_materialProps[a], e);
}

double CModelDat::ElasticPlasticStress(int a, double e) const
{
    return tavisk::laws::ElasticPlastic(m_materialProps[a], e);
}

double CModelDat::BilinearGobStress(int a, double e) const
{
    return tavisk::laws::BilinearGob(m_materialProps[a], e);
}

double CModelDat::StrainHardeningGobStress(int a, double e) const
{
    return tavisk::laws::StrainHardeningGob(m_materialProps[a], e);
}

void CModelDat::ReportRoofFloorContact(int i, int j)
{
    ++m_es1aCount;
    Console(kEs1a);
    Console(Format(kLocation, i, j, kMinedOutCode));
}

void CModelDat::ElementStressError(int c, int i, int j)
{
    const std::string location = Format(kLocation, i, j, c);
    if (c == kInvalidZeroCode) {
        Console(std::string(kEs1) + "\n");
        Console(location);
        throw FatalError(kEs1, 1);
    }
    if (c >= 0 && c < kInvalidZeroCode) {
        Console(std::string(kEs5) + "\n");
        Console(location);
        throw FatalError(kEs5, 5);
    }
    Console(std::string(kEs2) + "\n");
    Console(location);
    throw FatalError(kEs2, 2, location);
}

void CModelDat::ElementStress(double** disp, double** stress, char** codes, double thickness)
{
    const double modulus = m_elasticModulus;
    for (int i = 1; i <= m_numX; ++i) {
        for (int j = 1; j <= m_numY; ++j) {
            const int c = CodeToIndex(codes[i][j], *m_pNotices);
            if (c >= 0 && c < kMaxMaterials) {
                const double e = disp[i][j] / thickness;
                const int t = m_materialType[c];
                if (t < 1 || t > 6) ElementStressError(c, i, j);
                stress[i][j] = tavisk::laws::ByType(t, m_materialProps[c], e);
            } else if (c == kMinedOutCode) {
                const double e = disp[i][j] / thickness;
                if (e <= 1.0) {
                    stress[i][j] = 0.0;
                } else {
                    stress[i][j] = tavisk::laws::MinedOutContact(e, modulus, stress[i][j]);
                    ReportRoofFloorContact(i, j);
                }
            } else {
                ElementStressError(c, i, j);
            }
        }
    }
}

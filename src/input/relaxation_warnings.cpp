// Why the relaxation factor has a bound:
//
// Linearised about a material's initial stiffness K (stress per unit strain),
// one SOR sweep of the seam plate equation is stable only while the
// relaxation factor stays below about 8 / (4 + h^2), where h is the element
// width measured in the plate's own length scale:
//     h = width / sqrt(lambda * E * t / (2 * K)),
// lambda the layer factor, E the rock modulus and t the seam thickness.  A
// stiff material in a thin seam under wide elements can need a factor well
// below 1; above the bound the SOR diverges instead of converging, which a
// user otherwise only learns after a long run.  Only the materials a seam
// actually uses (in any step) are looked at, since only they enter its SOR.
#include "input/relaxation_warnings.h"

#include "core/material_laws.h"
#include "core/model_dat.h"
#include "core/text_file.h"
#include "input/input_error.h"

#include <cmath>

std::vector<std::string> RelaxationWarnings(const CModelDat& m)
{
    std::vector<std::string> warnings;
    const double t = m.m_layerThickness, nu = m.m_poissonsRatio;
    // The layer factor as the run will use it (single-precision rounded).
    const double lambda = static_cast<double>(static_cast<float>(std::sqrt(t * t / ((1.0 - nu * nu) * 12.0))));
    for (int s = 1; s <= m.m_numSeams && s <= kMaxSeams; ++s) {
        for (int k = 0; k < kMaxMaterials; ++k) {
            if ((m.m_materialsUsed[s] >> k & 1u) == 0) continue;
            const tavisk::laws::MaterialLaw* law = tavisk::laws::LawOfType(m.m_materialType[k]);
            if (law == nullptr) continue;
            const double stiffness = law->initialStiffness(m.m_materialProps[k]);
            if (!(stiffness > 0) || !std::isfinite(stiffness)) continue;
            const double scale = lambda * m.m_elasticModulus * m.m_seamThickness[s] / (2.0 * stiffness);
            if (!(scale > 0) || !std::isfinite(scale)) continue;
            const double h = m.m_elementWidth / std::sqrt(scale);
            const double bound = 8.0 / (4.0 + h * h);
            if (!(m.m_relaxFactor > bound)) continue;
            warnings.push_back(Format(
                "Warning: the OVER RELAXATION FACTOR %g is above %.4f, the stability limit of the SOR for seam %i "
                "with material %i (%s, initial stiffness %g): the SOR of that seam may diverge. Use a factor "
                "below %.4f, for example %.3g.\n",
                m.m_relaxFactor, bound, s, k + 1, law->name, stiffness, bound, 0.95 * bound));
        }
    }
    return warnings;
}

void AppendRelaxationWarnings(const ModelFiles& files, const std::vector<std::string>& warnings)
{
    if (warnings.empty()) return;
    std::FILE* report = std::fopen(files.m_outputPath.c_str(), "a");
    if (report == nullptr)
        throw InputError(
            Format("Could not open the report %s to add the relaxation warnings\n", files.m_outputPath.c_str()), 1,
            kEchoFailedText);
    for (const std::string& w : warnings) {
        std::fputs(w.c_str(), report);
        if (w.empty() || w.back() != '\n') std::fputc('\n', report);
    }
    if (!CloseAndCheck(report))
        throw InputError(Format("Could not write the relaxation warnings to the report %s completely\n",
                                files.m_outputPath.c_str()),
                         2, kEchoFailedText);
}

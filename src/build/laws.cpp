// The material laws a description names, by words, with their input values.
#include "build/description.h"

#include <algorithm>
#include <stdexcept>

namespace tavisk::build {

namespace {
constexpr ValueKind S = ValueKind::stress, E = ValueKind::strain, R = ValueKind::ratio, N = ValueKind::none;
} // namespace

const std::vector<LawInfo>& Laws()
{
    static const std::vector<LawInfo> laws = {
        {1, "linear-elastic-coal", "linear-elastic coal", {"elastic_modulus", "shear_modulus", "", "", ""},
         {S, S, N, N, N}, false},
        {2, "strain-softening-coal", "strain-softening coal",
         {"peak_stress", "peak_strain", "residual_stress", "residual_strain", "poissons_ratio"}, {S, E, S, E, R}, false},
        {3, "elastic-plastic-coal", "elastic-plastic coal",
         {"peak_stress", "peak_strain", "plastic_modulus", "poissons_ratio", ""}, {S, E, S, R, N}, false},
        {4, "bilinear-gob", "bilinear gob",
         {"initial_stress", "initial_strain", "hardening_modulus", "gob_height_factor", "poissons_ratio"},
         {S, E, S, R, R}, true},
        {5, "strain-hardening-gob", "strain-hardening gob",
         {"initial_modulus", "final_modulus", "peak_stress", "gob_height_factor", "poissons_ratio"}, {S, S, S, R, R},
         true},
        {6, "linear-elastic-gob", "linear-elastic gob", {"elastic_modulus", "shear_modulus", "gob_height_factor", "", ""},
         {S, S, R, N, N}, true},
    };
    return laws;
}

const LawInfo* FindLaw(const std::string& name)
{
    // "strain-softening coal", "strain softening coal" and
    // "strain-softening-coal" all name the same law.
    std::string key = name;
    std::replace(key.begin(), key.end(), ' ', '-');
    std::replace(key.begin(), key.end(), '_', '-');
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    if (key == "bi-linear-gob" || key == "bilinear-hardening-gob" || key == "bi-linear-hardening-gob")
        key = "bilinear-gob";
    for (const LawInfo& law : Laws())
        if (key == law.name) return &law;
    return nullptr;
}

const LawInfo& LawOfType(int type)
{
    for (const LawInfo& law : Laws())
        if (law.type == type) return law;
    throw std::out_of_range("material type");
}

} // namespace tavisk::build

// The material laws a description names, from the engine's law table: the law
// by its name in words and its values by their names, made into keys
// ("Strain Softening Coal" -> "strain softening coal"; "Peak Stress" ->
// peak_stress).
#include "build/description.h"

#include "core/material_laws.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tavisk::build {

namespace {

// Letters and digits only, lower case: how law names are compared, so that
// "strain-softening coal" and "Strain Softening Coal" name the same law.
std::string Folded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        if (std::isalnum(c)) out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

std::string KeyOf(const char* label)
{
    std::string key;
    for (const char* p = label; *p; ++p)
        key.push_back(*p == ' ' || *p == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    return key;
}

std::string WordsOf(const char* name)
{
    std::string words;
    for (const char* p = name; *p; ++p) words.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    return words;
}

std::vector<LawInfo> MakeLaws()
{
    std::vector<LawInfo> out;
    for (int type = 1; type <= laws::kNumLawTypes; ++type) {
        const laws::MaterialLaw* law = laws::LawOfType(type);
        LawInfo info;
        info.type = type;
        info.words = WordsOf(law->name);
        for (int v = 0; v < laws::kNumProperties; ++v) {
            const std::string label = law->props[v].name;
            if (label.empty()) continue;
            info.values[static_cast<std::size_t>(v)] = KeyOf(law->props[v].name);
            // Stresses and moduli take the stress unit; strains, ratios and
            // factors are plain numbers.
            const bool stress = label.find("Stress") != std::string::npos || label.find("Modulus") != std::string::npos;
            info.kinds[static_cast<std::size_t>(v)] = stress ? ValueKind::stress : ValueKind::ratio;
        }
        info.gob = info.words.size() >= 3 && info.words.compare(info.words.size() - 3, 3, "gob") == 0;
        out.push_back(info);
    }
    return out;
}

} // namespace

const std::vector<LawInfo>& Laws()
{
    static const std::vector<LawInfo> table = MakeLaws();
    return table;
}

const LawInfo* FindLaw(const std::string& name)
{
    for (const LawInfo& law : Laws())
        if (Folded(name) == Folded(law.words)) return &law;
    return nullptr;
}

const LawInfo& LawOfType(int type)
{
    for (const LawInfo& law : Laws())
        if (law.type == type) return law;
    throw std::out_of_range("material type");
}

} // namespace tavisk::build

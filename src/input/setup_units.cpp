// SetupUnits: the unit labels and factors of the result files and their two
// column-header lines, from the unit system and the options of the model.
#include "core/model_dat.h"
#include "core/result_columns.h"

int CModelDat::SetupUnits()
{
    switch (m_unitSystem) {
    case 0:
        m_lengthUnit = "in"; m_stressUnit = "psi"; m_energyUnit = "in-lbs";
        m_lengthFactor = 1.0; m_stressFactor = 1.0; m_energyFactor = 1.0;
        break;
    case 1:
        m_lengthUnit = "ft"; m_stressUnit = "psi"; m_energyUnit = "ft-lbs";
        m_lengthFactor = 1.0 / 12.0; m_stressFactor = 1.0; m_energyFactor = 1.0 / 12.0;
        break;
    case 2:
        m_lengthUnit = "m"; m_stressUnit = "Pa"; m_energyUnit = "Joules";
        m_lengthFactor = 1.0; m_stressFactor = 1.0; m_energyFactor = 1.0;
        break;
    case 3:
        m_lengthUnit = "m"; m_stressUnit = "MPa"; m_energyUnit = "MJoules";
        m_lengthFactor = 1.0; m_stressFactor = 1e-6; m_energyFactor = 1e-6;
        break;
    default: {
        // No labels exist for any other system: the program cannot go on.
        const std::string text = "Unit Code Out of Range in Input File - PU1\n";
        Console(text);
        throw FatalError(text, 1);
    }
    }

    // The header lines name the present columns of the column table: names
    // padded to 25 characters, scaled units right-aligned in 25, the fixed
    // texts of the unscaled ones left-aligned.
    std::string names, units;
    const std::vector<const ResultColumn*> present = PresentColumns(*this, m_numSeams);
    for (const ResultColumn* c : present) {
        const char* sep = names.empty() ? "" : ",";
        names += Format("%s%-25s", sep, c->name);
        units += c->fixedUnit != nullptr ? Format("%s%-25s", sep, c->fixedUnit)
                                         : Format("%s%25s", sep, UnitLabel(c->unit, *this).c_str());
    }
    const int columns = static_cast<int>(present.size());

    const std::string count = Format("%3i,", columns);
    m_resultHeader = count + names + "\n";
    m_resultUnits = count + units + "\n";
    return 0;
}

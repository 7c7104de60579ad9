#include "input/setup_units.h"

#include "core/model_dat.h"
#include "core/result_columns.h"

#include <vector>

namespace {

// Labels and factors of the result files, by unit system 0..3.
struct UnitSystem {
    const char* length;
    const char* stress;
    const char* energy;
    double lengthFactor, stressFactor, energyFactor;
};

constexpr UnitSystem kUnitSystems[4] = {
    {"in", "psi", "in-lbs", 1.0, 1.0, 1.0},
    {"ft", "psi", "ft-lbs", 1.0 / 12.0, 1.0, 1.0 / 12.0},
    {"m", "Pa", "Joules", 1.0, 1.0, 1.0},
    {"m", "MPa", "MJoules", 1.0, 1e-6, 1e-6},
};

} // namespace

void SetupUnits(ResultUnits& u, const SeamSet& seams, const ModelOptions& options)
{
    // No labels exist for any other system: the program cannot go on.
    if (u.m_unitSystem < 0 || u.m_unitSystem > 3) throw FatalError("Unit Code Out of Range in Input File - PU1\n", 1);
    const UnitSystem& system = kUnitSystems[u.m_unitSystem];
    u.m_lengthUnit = system.length;
    u.m_stressUnit = system.stress;
    u.m_energyUnit = system.energy;
    u.m_lengthFactor = system.lengthFactor;
    u.m_stressFactor = system.stressFactor;
    u.m_energyFactor = system.energyFactor;

    // The header lines name the present columns of the column table: names
    // padded to 25 characters, scaled units right-aligned in 25, the fixed
    // texts of the unscaled ones left-aligned.
    std::string names, units;
    const std::vector<const ResultColumn*> present = PresentColumns(options, seams.m_numSeams);
    for (const ResultColumn* c : present) {
        const char* sep = names.empty() ? "" : ",";
        names += Format("%s%-25s", sep, c->name);
        units += c->fixedUnit != nullptr ? Format("%s%-25s", sep, c->fixedUnit)
                                         : Format("%s%25s", sep, UnitLabel(c->unit, u).c_str());
    }
    const int columns = static_cast<int>(present.size());

    const std::string count = Format("%3i,", columns);
    u.m_resultHeader = count + names + "\n";
    u.m_resultUnits = count + units + "\n";
}

#include "core/result_columns.h"

#include <cctype>

namespace {

using O = ColumnOption;
using U = UnitKind;

// The order of the entries is the order of the columns in a result line.
const ResultColumn kResultColumns[] = {
    // name, short name, alias, unit, fixed unit text, option, grid, ghost border, always held
    {"Seam Convergence", "convergence", "closure", U::Length, nullptr, O::Always, &RunGrids::m_disp, true, true},
    {"Total Vertical Stress", "stress", "vertical-stress", U::Stress, nullptr, O::Always, &RunGrids::m_seamStress,
     false, true},
    {"Overburden Stress", "overburden", nullptr, U::Stress, nullptr, O::Always, &RunGrids::m_overburdenGrid, false,
     true},
    {"Surface Effect Stress", "surface", nullptr, U::Stress, nullptr, O::SurfaceEffects, &RunGrids::m_mirrorStress,
     false, true},
    {"Multiple Seam Stress", "interseam", nullptr, U::Stress, nullptr, O::MultipleSeams,
     &RunGrids::m_interseamStress, false, true},
    {"Element Strain SF", "element-sf", nullptr, U::SafetyFactor, "Strain Safety Factor", O::SafetyFactors,
     &RunGrids::m_elemStrainSF, false, false},
    {"Pillar Stress SF", "pillar-stress-sf", nullptr, U::SafetyFactor, "Stress Safety Factor", O::SafetyFactors,
     &RunGrids::m_pillarStressSF, false, false},
    {"Pillar Strain SF", "pillar-strain-sf", nullptr, U::SafetyFactor, "Strain Safety Factor", O::SafetyFactors,
     &RunGrids::m_pillarStrainSF, false, false},
    {"Remote Displacement", "remote", nullptr, U::Length, nullptr, O::RemoteStrains, &RunGrids::m_remoteDisp, false,
     false},
    {"X Strain", "x-strain", nullptr, U::Strain, "Strain", O::RemoteStrains, &RunGrids::m_remoteStrainX, false,
     false},
    {"Y Strain", "y-strain", nullptr, U::Strain, "Strain", O::RemoteStrains, &RunGrids::m_remoteStrainY, false,
     false},
    {"Stored Elastic Energy", "stored-energy", nullptr, U::Energy, nullptr, O::Energy, &RunGrids::m_storedEnergy,
     false, false},
    {"Dissipated Energy", "dissipated-energy", nullptr, U::Energy, nullptr, O::Energy,
     &RunGrids::m_dissipatedEnergy, false, false},
    {"Total Input Energy", "input-energy", nullptr, U::Energy, nullptr, O::Energy, &RunGrids::m_inputEnergy, false,
     false},
    {"Stored Energy Released", "stored-released", nullptr, U::Energy, nullptr, O::Energy,
     &RunGrids::m_storedReleased, false, false},
    {"Kinetic Energy Released", "kinetic-released", nullptr, U::Energy, nullptr, O::Energy,
     &RunGrids::m_kineticReleased, false, false},
    {"Total Energy Released", "total-released", nullptr, U::Energy, nullptr, O::Energy, &RunGrids::m_totalReleased,
     false, false},
    {"Roof X Stress", "roof-x", nullptr, U::Stress, nullptr, O::RoofStress, &RunGrids::m_roofStressX, false, false},
    {"Roof Y Stress", "roof-y", nullptr, U::Stress, nullptr, O::RoofStress, &RunGrids::m_roofStressY, false, false},
    {"Maximum Roof Compression", "roof-compression", nullptr, U::Stress, nullptr, O::RoofStress,
     &RunGrids::m_roofCompression, false, false},
    {"Maximum Roof Tension", "roof-tension", nullptr, U::Stress, nullptr, O::RoofStress, &RunGrids::m_roofTension,
     false, false},
    {"Maximum Roof Stress", "roof-max", nullptr, U::Stress, nullptr, O::RoofStress, &RunGrids::m_roofStressMax,
     false, false},
};

const OffSeamColumn kOffSeamColumns[] = {
    {"Off-seam Displacement", U::Length, nullptr, &RunGrids::m_offSeamDisp},
    {"X-Slope", U::Slope, "Slope", &RunGrids::m_offSeamSlopeX},
    {"Y-Slope", U::Slope, "Slope", &RunGrids::m_offSeamSlopeY},
    {"X-Strain", U::Strain, "Strain", &RunGrids::m_offSeamStrainX},
    {"Y-Strain", U::Strain, "Strain", &RunGrids::m_offSeamStrainY},
};

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

} // namespace

std::span<const ResultColumn> ResultColumns() { return kResultColumns; }

std::span<const OffSeamColumn> OffSeamColumns() { return kOffSeamColumns; }

bool ColumnPresent(const ResultColumn& column, const ModelOptions& options, int numSeams)
{
    switch (column.option) {
    case O::Always: return true;
    case O::SurfaceEffects: return options.SurfaceEffectsOn();
    case O::MultipleSeams: return numSeams >= 2;
    case O::SafetyFactors: return options.SafetyFactorsOn();
    case O::RemoteStrains: return options.RemoteStrainsOn();
    case O::Energy: return options.EnergyOn();
    case O::RoofStress: return options.RoofStressOn();
    }
    return false;
}

bool ColumnHeld(const ResultColumn& column, const ModelOptions& options, int numSeams)
{
    return column.alwaysHeld || ColumnPresent(column, options, numSeams);
}

std::vector<const ResultColumn*> PresentColumns(const ModelOptions& options, int numSeams)
{
    std::vector<const ResultColumn*> present;
    for (const ResultColumn& c : kResultColumns)
        if (ColumnPresent(c, options, numSeams)) present.push_back(&c);
    return present;
}

bool StartsGroup(const std::vector<const ResultColumn*>& columns, std::size_t k)
{
    return k > 0 && columns[k]->option != columns[k - 1]->option;
}

double UnitFactor(UnitKind kind, const ResultUnits& units)
{
    switch (kind) {
    case U::Length: return units.m_lengthFactor;
    case U::Stress: return units.m_stressFactor;
    case U::Energy: return units.m_energyFactor;
    case U::Strain:
    case U::Slope:
    case U::SafetyFactor: return 1.0;
    }
    return 1.0;
}

const std::string& UnitLabel(UnitKind kind, const ResultUnits& units)
{
    static const std::string none;
    switch (kind) {
    case U::Length: return units.m_lengthUnit;
    case U::Stress: return units.m_stressUnit;
    case U::Energy: return units.m_energyUnit;
    case U::Strain:
    case U::Slope:
    case U::SafetyFactor: return none;
    }
    return none;
}

const ResultColumn* FindResultColumn(std::string_view name)
{
    const std::string_view t = Trimmed(name);
    for (const ResultColumn& c : kResultColumns)
        if (t == c.name) return &c;
    return nullptr;
}

const ResultColumn* FindColumnByShortName(std::string_view shortName)
{
    for (const ResultColumn& c : kResultColumns)
        if (shortName == c.shortName || (c.alias != nullptr && shortName == c.alias)) return &c;
    return nullptr;
}

#include "input/setup_units.h"

#include "core/model_dat.h"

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

    const char* L = system.length;
    const char* St = system.stress;
    const char* En = system.energy;

    std::string names = "Seam Convergence         ,Total Vertical Stress    ,Overburden Stress        ";
    std::string units = Format("%25s,%25s,%25s", L, St, St);
    int columns = 3;

    if (options.m_surfaceEffects == 1) {
        names += ",Surface Effect Stress    ";
        units += Format(",%25s", St);
        columns += 1;
    }
    if (seams.m_numSeams >= 2) {
        names += ",Multiple Seam Stress     ";
        units += Format(",%25s", St);
        columns += 1;
    }
    if (options.m_calcSafetyFactors == 1) {
        names += ",Element Strain SF        ,Pillar Stress SF         ,Pillar Strain SF         ";
        units += ",Strain Safety Factor     ,Stress Safety Factor     ,Strain Safety Factor     ";
        columns += 3;
    }
    if (options.m_calcRemoteStrains == 1) {
        names += ",Remote Displacement      ,X Strain                 ,Y Strain                 ";
        units += Format(",%25s,Strain                   ,Strain                   ", L);
        columns += 3;
    }
    if (options.m_calcEnergy == 1) {
        names += ",Stored Elastic Energy    ,Dissipated Energy        ,Total Input Energy       "
                 ",Stored Energy Released   ,Kinetic Energy Released  ,Total Energy Released    ";
        units += Format(",%25s,%25s,%25s,%25s,%25s,%25s", En, En, En, En, En, En);
        columns += 6;
    }
    if (options.m_calcRoofStress == 1) {
        names += ",Roof X Stress            ,Roof Y Stress            ,Maximum Roof Compression "
                 ",Maximum Roof Tension     ,Maximum Roof Stress      ";
        units += Format(",%25s,%25s,%25s,%25s,%25s", St, St, St, St, St);
        columns += 5;
    }

    const std::string count = Format("%3i,", columns);
    u.m_resultHeader = count + names + "\n";
    u.m_resultUnits = count + units + "\n";
}

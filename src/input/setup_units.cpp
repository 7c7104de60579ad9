// SetupUnits: the unit labels and factors of the result files and their two
// column-header lines, from the unit system and the options of the model.
#include "core/model_dat.h"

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

    const char* L = m_lengthUnit.c_str();
    const char* St = m_stressUnit.c_str();
    const char* En = m_energyUnit.c_str();

    std::string names = "Seam Convergence         ,Total Vertical Stress    ,Overburden Stress        ";
    std::string units = Format("%25s,%25s,%25s", L, St, St);
    int columns = 3;

    if (m_surfaceEffects == 1) {
        names += ",Surface Effect Stress    ";
        units += Format(",%25s", St);
        columns += 1;
    }
    if (m_numSeams >= 2) {
        names += ",Multiple Seam Stress     ";
        units += Format(",%25s", St);
        columns += 1;
    }
    if (m_calcSafetyFactors == 1) {
        names += ",Element Strain SF        ,Pillar Stress SF         ,Pillar Strain SF         ";
        units += ",Strain Safety Factor     ,Stress Safety Factor     ,Strain Safety Factor     ";
        columns += 3;
    }
    if (m_calcRemoteStrains == 1) {
        names += ",Remote Displacement      ,X Strain                 ,Y Strain                 ";
        units += Format(",%25s,Strain                   ,Strain                   ", L);
        columns += 3;
    }
    if (m_calcEnergy == 1) {
        names += ",Stored Elastic Energy    ,Dissipated Energy        ,Total Input Energy       "
                 ",Stored Energy Released   ,Kinetic Energy Released  ,Total Energy Released    ";
        units += Format(",%25s,%25s,%25s,%25s,%25s,%25s", En, En, En, En, En, En);
        columns += 6;
    }
    if (m_calcRoofStress == 1) {
        names += ",Roof X Stress            ,Roof Y Stress            ,Maximum Roof Compression "
                 ",Maximum Roof Tension     ,Maximum Roof Stress      ";
        units += Format(",%25s,%25s,%25s,%25s,%25s", St, St, St, St, St);
        columns += 5;
    }

    const std::string count = Format("%3i,", columns);
    m_resultHeader = count + names + "\n";
    m_resultUnits = count + units + "\n";
    return 0;
}

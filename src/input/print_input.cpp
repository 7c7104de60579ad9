// PrintInput: creates the report (m_outputPath = folder + title + ".out") and
// writes the echo of the model just read, ending with the material-code map of
// every seam for every step, read back from the step code files.
//
// Result 0 when the whole echo was written; 1 when the report cannot be
// created (PI1), 2 when the title cannot be written (PI2), 4 when a step code
// file cannot be opened or ends early (PI4), 5 when the report could not be
// written completely (PI5, e.g. a full disk).  Each failure shows one message
// and closes the files it opened.  After the echo m_codes holds the codes of
// the last step, as after ReadInput.
#include "core/material_laws.h"
#include "core/model_dat.h"
#include "core/text_file.h"
#include "input/text_input.h"

#include <memory>

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The type line and the value lines of one material, from its law's names.
void PrintMaterial(std::FILE* out, const tavisk::laws::MaterialLaw& law, const double* v)
{
    std::fprintf(out, "  %s\n", law.name);
    for (int n = 0; n < law.NumProperties(); ++n)
        std::fprintf(out, "  %-*s -- %12g\n", law.echoWidth, law.props[n].name, v[n]);
}

} // namespace

int CModelDat::PrintInput()
{
    m_outputPath = m_folder + m_fileTitle + ".out";
    FilePtr report(std::fopen(m_outputPath.c_str(), "w"), &std::fclose);
    if (!report) {
        ShowMessage("Error in Opening Output File - PI1\n");
        return 1;
    }
    std::FILE* out = report.get();

    // 1. The title keeps its own line end, so an empty line follows it.
    if (std::fprintf(out, "%s\n", m_title.c_str()) < 0) {
        ShowMessage("Trouble Printing Input File - PI2\n");
        return 2;
    }

    // 2., 3. Axes and rock mass.
    std::fprintf(out, "  IN THE FOLLOWING X,Y,Z REFER TO GLOBAL AXES OR COORDINATES\n");
    std::fprintf(out, "  AND X1,X2,X3 OR 1,2,3 REFER TO LOCAL AXES OR COORDINATES\n\n");
    std::fprintf(out, "  ROCK MASS PROPERTIES\n\n");
    std::fprintf(out, "  POISSONS RATIO        -- %f\n", m_poissonsRatio);
    std::fprintf(out, "  MODULUS OF ELASTICITY -- %f\n", m_elasticModulus);
    std::fprintf(out, "  LAYER THICKNESS       -- %f\n", m_layerThickness);
    std::fprintf(out, "  STRESS GRADIENT       -- %f\n", m_stressGradient);
    std::fprintf(out, "  NO. OF SEAMS          -- %i\n", m_numSeams);
    std::fprintf(out, "  NO. OF MATERIALS      -- %i\n", m_numMaterials);
    std::fprintf(out, "  NO. OF COAL SETS      -- %i\n", m_numCoalSets);
    std::fprintf(out, "  SYSTEM OF UNITS       -- %i\n", m_unitSystem);
    std::fprintf(out, "\n");

    // 4. Units paragraph.
    std::fprintf(out, "  The units system integer is: - %i\n", m_unitSystem);
    std::fprintf(out, "  This means that the parameter values were input to the pre-processor in: \n");
    switch (m_unitSystem) {
    case 0:
        std::fprintf(out, "  - inches and psi,\n  and are listed in this output as consistent units of: \n");
        std::fprintf(out, "  - inches and psi. \n\n");
        break;
    case 1:
        std::fprintf(out, "  - feet and psi,\n  but are listed in this output as consistent units of: \n");
        std::fprintf(out, "  - inches and psi. \n\n");
        break;
    case 2:
        std::fprintf(out, "  - meters and Pascals,\n  and are listed in this output as consistent units of: \n");
        std::fprintf(out, "  - meters and Pascals. \n\n");
        break;
    case 3:
        std::fprintf(out, "  - meters and MegaPascals,\n  but are listed in this output as consistent units of: \n");
        std::fprintf(out, "  - meters and Pascals. \n\n");
        break;
    default:
        break; // ReadInput accepts 0..3 only
    }

    // 5. Materials; an unknown type is reported and skipped whole.
    std::fprintf(out, "  IN_SEAM MATERIAL PROPERTIES\n\n");
    for (int m = 1; m <= m_numMaterials && m <= kMaxMaterials; ++m) {
        const tavisk::laws::MaterialLaw* law = tavisk::laws::LawOfType(m_materialType[m - 1]);
        if (law == nullptr) {
            ShowMessage(Format("Invalid Material Type - Must Be Between 1 and %i - PI3\n", tavisk::laws::kNumLawTypes));
            continue;
        }
        std::fprintf(out, "  Material Number     -- %i\n", m);
        PrintMaterial(out, *law, m_materialProps[m - 1]);
        std::fprintf(out, "\n");
    }

    // 6., 7. Grid and seams.
    std::fprintf(out, "  GENERAL MODEL DATA\n\n");
    std::fprintf(out, "  NO. OF PARALLEL SEAMS           -- %i\n", m_numSeams);
    std::fprintf(out, "  WIDTH OF ELEMENTS               -- %f\n", m_elementWidth);
    std::fprintf(out, "  NO. OF ELEMENTS ALONG X AXIS    -- %i\n", m_numX);
    std::fprintf(out, "  NO. OF ELEMENTS ALONG Y AXIS    -- %i\n", m_numY);
    std::fprintf(out, "\n");
    std::fprintf(out, "  GLOBAL COORDINATES OF LOCAL ORIGINS AND SEAM THICKNESSES\n");
    std::fprintf(out, "  SEAM NO.         X           Y           Z     THICKNESS\n");
    for (int s = 1; s <= m_numSeams && s <= kMaxSeams; ++s)
        std::fprintf(out, "%8i%12.2f%12.2f%12.2f%12.2f\n", s, m_seamX[s], m_seamY[s], m_seamZ[s], m_seamThickness[s]);
    std::fprintf(out, "\n");

    // 8. Program flow control.
    std::fprintf(out, "  PROGRAM FLOW CONTROL PARAMETERS\n\n");
    std::fprintf(out, "  OVER RELAXATION FACTOR          -- %f\n", m_relaxFactor);
    std::fprintf(out, "  STRESS CONVERGENCE CRITERION    -- %f\n", m_convergence);
    std::fprintf(out, "  MAXIMUM NO. OF ITERATIONS       -- %i\n", m_maxIterations);
    std::fprintf(out, "  STARTING MINING STEP NUMBER     -- %i\n", m_startStep);
    std::fprintf(out, "  NUMBER OF NEW STEPS             -- %i\n", m_numSteps);
    std::fprintf(out, "  INCLUDE SURFACE EFFECTS         -- %i\n", m_surfaceEffects);
    std::fprintf(out, "  NO. OF OFF SEAM PLANES SELECTED -- %i\n", m_numOffSeamPlanes);
    std::fprintf(out, "  CALCULATE TOPOGRAPHIC STRESS    -- %i\n", m_calcTopo);
    std::fprintf(out, "  CALCULATE SAFETY FACTORS        -- %i\n", m_calcSafetyFactors);
    std::fprintf(out, "  CALCULATE REMOTE STRAINS        -- %i\n", m_calcRemoteStrains);
    std::fprintf(out, "  CALCULATE ENERGY VALUES         -- %i\n", m_calcEnergy);
    std::fprintf(out, "  INCLUDE FAULT CALCULATION       -- %i\n", m_includeFault);
    std::fprintf(out, "  CALCULATE ROOF BENDING STRESSES -- %i\n", m_calcRoofStress);
    std::fprintf(out, "\n");

    // 9. Boundary conditions.
    std::fprintf(out, "  BOUNDARY CONDITION VALUES\n\n");
    std::fprintf(out, "  THE NORTH BOUNDARY CONDITION -- %i\n", m_bcNorth);
    std::fprintf(out, "  THE EAST BOUNDARY CONDITION  -- %i\n", m_bcEast);
    std::fprintf(out, "  THE SOUTH BOUNDARY CONDITION -- %i\n", m_bcSouth);
    std::fprintf(out, "  THE WEST BOUNDARY CONDITION  -- %i\n", m_bcWest);
    std::fprintf(out, "\n");

    // 10. Off-seam grid.
    if (m_numOffSeamPlanes > 0) {
        const double z1 = m_offSeamZ.size() > 1 ? m_offSeamZ[1] : 0.0;
        std::fprintf(out, "  OFF-SEAM GRID DETAILS\n\n");
        std::fprintf(out, "  X COORDINATE OF OFF-SEAM GRID ORIGIN -- %f\n", m_offSeamX);
        std::fprintf(out, "  Y COORDINATE OF OFF-SEAM GRID ORIGIN -- %f\n", m_offSeamY);
        std::fprintf(out, "  Z COORDINATE OF OFF-SEAM GRID ORIGIN -- %f\n", z1);
        std::fprintf(out, "  WIDTH OF OFF-SEAM BLOCKS             -- %f\n", m_offSeamBlockWidth);
        std::fprintf(out, "  NO. OF OFF_SEAM BLOCKS ALONG X AXIS  -- %i\n", m_offSeamNumX);
        std::fprintf(out, "  NO. OF OFF_SEAM BLOCKS ALONG Y AXIS  -- %i\n", m_offSeamNumY);
        std::fprintf(out, "  TOTAL NO. OF OFF_SEAM BLOCKS         -- %i\n", m_offSeamNumBlocks);
        std::fprintf(out, "\n");
    }

    // 11. Fault.
    if (m_includeFault == 1) {
        std::fprintf(out, "  FAULT CALCULATION DETAILS\n\n");
        if (m_faultParallelY == 0) {
            std::fprintf(out, "  FAULT IS PARALLEL TO THE X AXIS \n");
            std::fprintf(out, "  BETWEEN Y GRID LINES %i and %i \n", m_faultYFirst, m_faultYLast);
            std::fprintf(out, "  AND EXTENDS FROM X GRID LINE %i to %i \n", m_faultXFirst, m_faultXLast);
        } else {
            std::fprintf(out, "  FAULT IS PARALLEL TO THE Y AXIS \n");
            std::fprintf(out, "  BETWEEN X GRID LINES %i and %i \n", m_faultXFirst, m_faultXLast);
            std::fprintf(out, "  AND EXTENDS FROM Y GRID LINE %i to %i \n", m_faultYFirst, m_faultYLast);
        }
        std::fprintf(out, "\n");
    }

    // 12. The fine-mesh maps, read back from the step code files.
    const int S = m_numSeams, NX = m_numX, NY = m_numY;
    if (m_numSteps >= 1 && !m_codes.Held()) m_codes.Allocate(1, S, 1, NX, 1, NY);
    std::string row(static_cast<std::size_t>(NX > 0 ? NX : 0) + 1, '\n');
    for (int n = 1; n <= m_numSteps; ++n) {
        FilePtr codes(std::fopen(StepCodeFileName(n).c_str(), "r"), &std::fclose);
        if (!codes) {
            ShowMessage("Could Not Open Temporary File with Seam Codes - PI4");
            return 4;
        }
        for (int s = 1; s <= S; ++s) {
            std::fprintf(out, "     FINE MESH, STEP = %i, SEAM = %i\n\n", n, s);
            char** grid = m_codes[s];
            for (int y = NY; y >= 1; --y) {
                for (int x = 1; x <= NX; ++x) {
                    const int c = ReadCodeChar(codes.get());
                    if (c == EOF) {
                        ShowMessage("Error reading the fine mesh codes - PI4\n");
                        return 4;
                    }
                    grid[x][y] = static_cast<char>(c);
                }
            }
            for (int y = NY; y >= 1; --y) {
                for (int x = 1; x <= NX; ++x) row[static_cast<std::size_t>(x - 1)] = grid[x][y];
                std::fwrite(row.data(), 1, row.size(), out);
            }
            std::fprintf(out, "\n");
        }
    }

    // 13.
    std::fprintf(out, "\n");
    if (!CloseAndCheck(report.release())) {
        ShowMessage(Format("Could not write the report %s completely (is the disk full?) - PI5\n",
                           m_outputPath.c_str()));
        return 5;
    }
    return 0;
}

// The input echo, one function per block of the report, in the order the
// report holds them.
#include "input/print_input.h"

#include "core/material_laws.h"
#include "core/model_dat.h"
#include "core/text_file.h"
#include "input/input_error.h"
#include "input/step_codes.h"
#include "input/text_input.h"

#include <memory>

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The type line and the value lines of one material, from its law's names.
void PrintMaterial(std::FILE* out, const tavisk::laws::MaterialLaw& law, const double* v)
{
    std::fprintf(out, "  %s\n", law.name);
    // The values in v stand in the order of law.props, so v must hold at least NumProperties() of
    // them. The star in the format takes echoWidth as the padding of the name, which lines up the
    // dashes within one material.
    for (int n = 0; n < law.NumProperties(); ++n)
        std::fprintf(out, "  %-*s -- %12g\n", law.echoWidth, law.props[n].name, v[n]);
}

// Sets the second text to the echo's own, so callers give only the failed check and its status.
// Throwing unwinds through the FilePtr owners, which close whatever files are open.
[[noreturn]] void Fail(const std::string& text, int status) { throw InputError(text, status, kEchoFailedText); }

// 2., 3. Axes and rock mass.
void PrintRockMass(std::FILE* out, const CModelDat& m)
{
    std::fprintf(out, "  IN THE FOLLOWING X,Y,Z REFER TO GLOBAL AXES OR COORDINATES\n");
    std::fprintf(out, "  AND X1,X2,X3 OR 1,2,3 REFER TO LOCAL AXES OR COORDINATES\n\n");
    std::fprintf(out, "  ROCK MASS PROPERTIES\n\n");
    std::fprintf(out, "  POISSONS RATIO        -- %f\n", m.m_poissonsRatio);
    std::fprintf(out, "  MODULUS OF ELASTICITY -- %f\n", m.m_elasticModulus);
    std::fprintf(out, "  LAYER THICKNESS       -- %f\n", m.m_layerThickness);
    std::fprintf(out, "  STRESS GRADIENT       -- %f\n", m.m_stressGradient);
    std::fprintf(out, "  NO. OF SEAMS          -- %i\n", m.m_numSeams);
    std::fprintf(out, "  NO. OF MATERIALS      -- %i\n", m.m_numMaterials);
    std::fprintf(out, "  NO. OF COAL SETS      -- %i\n", m.m_numCoalSets);
    std::fprintf(out, "  SYSTEM OF UNITS       -- %i\n", m.m_unitSystem);
    std::fprintf(out, "\n");
}

// 4. The units the values were given in and are listed in.
void PrintUnits(std::FILE* out, int unitSystem)
{
    std::fprintf(out, "  The units system integer is: - %i\n", unitSystem);
    std::fprintf(out, "  This means that the parameter values were input to the pre-processor in: \n");
    // Only wording is chosen here; no value is converted. Systems 0 and 1 are both listed in
    // inches and psi, 2 and 3 in meters and Pascals, and the text says "but" where the input units
    // differ from the listed ones.
    switch (unitSystem) {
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
        break; // the reader accepts 0..3 only
    }
}

// 5. Materials; an unknown type is reported and skipped whole.
void PrintMaterials(std::FILE* out, const CModelDat& m)
{
    std::fprintf(out, "  IN_SEAM MATERIAL PROPERTIES\n\n");
    // Materials are numbered from 1 in the report but stored from 0: material 3 is read from
    // element 2 of both arrays. The second limit holds the loop to kMaxMaterials even if the count
    // is larger.
    for (int k = 1; k <= m.m_numMaterials && k <= kMaxMaterials; ++k) {
        const tavisk::laws::MaterialLaw* law = tavisk::laws::LawOfType(m.m_materialType[k - 1]);
        if (law == nullptr) {
            // The message goes through ShowMessage and not into the report, where the unknown
            // material shows only as a gap in the numbering. The echo carries on with the next
            // one.
            m.ShowMessage(Format("Invalid Material Type - Must Be Between 1 and %i - PI3\n", tavisk::laws::kNumLawTypes));
            continue;
        }
        std::fprintf(out, "  Material Number     -- %i\n", k);
        PrintMaterial(out, *law, m.m_materialProps[k - 1]);
        std::fprintf(out, "\n");
    }
}

// 6., 7. Grid and seams.
void PrintGrid(std::FILE* out, const ElementGrid& g, const SeamSet& seams)
{
    std::fprintf(out, "  GENERAL MODEL DATA\n\n");
    std::fprintf(out, "  NO. OF PARALLEL SEAMS           -- %i\n", seams.m_numSeams);
    std::fprintf(out, "  WIDTH OF ELEMENTS               -- %f\n", g.m_elementWidth);
    std::fprintf(out, "  NO. OF ELEMENTS ALONG X AXIS    -- %i\n", g.m_numX);
    std::fprintf(out, "  NO. OF ELEMENTS ALONG Y AXIS    -- %i\n", g.m_numY);
    std::fprintf(out, "\n");
    std::fprintf(out, "  GLOBAL COORDINATES OF LOCAL ORIGINS AND SEAM THICKNESSES\n");
    std::fprintf(out, "  SEAM NO.         X           Y           Z     THICKNESS\n");
    // Unlike the materials, the seam arrays are indexed by the seam number itself, so element 0 is
    // not printed. The widths 8 and 12 end the X, Y and Z values in columns 20, 32 and 44, under
    // their heading letters.
    for (int s = 1; s <= seams.m_numSeams && s <= kMaxSeams; ++s)
        std::fprintf(out, "%8i%12.2f%12.2f%12.2f%12.2f\n", s, seams.m_seamX[s], seams.m_seamY[s], seams.m_seamZ[s],
                     seams.m_seamThickness[s]);
    std::fprintf(out, "\n");
}

// 8. Program flow control.
void PrintControl(std::FILE* out, const RunControl& c, const ModelOptions& o, int numOffSeamPlanes)
{
    // The options are printed as the integers they are stored as, so a value other than 0 or 1
    // stays visible here even where a later block treats it as off.
    std::fprintf(out, "  PROGRAM FLOW CONTROL PARAMETERS\n\n");
    std::fprintf(out, "  OVER RELAXATION FACTOR          -- %f\n", c.m_relaxFactor);
    std::fprintf(out, "  STRESS CONVERGENCE CRITERION    -- %f\n", c.m_convergence);
    std::fprintf(out, "  MAXIMUM NO. OF ITERATIONS       -- %i\n", c.m_maxIterations);
    std::fprintf(out, "  STARTING MINING STEP NUMBER     -- %i\n", c.m_startStep);
    std::fprintf(out, "  NUMBER OF NEW STEPS             -- %i\n", c.m_numSteps);
    std::fprintf(out, "  INCLUDE SURFACE EFFECTS         -- %i\n", o.m_surfaceEffects);
    std::fprintf(out, "  NO. OF OFF SEAM PLANES SELECTED -- %i\n", numOffSeamPlanes);
    std::fprintf(out, "  CALCULATE TOPOGRAPHIC STRESS    -- %i\n", o.m_calcTopo);
    std::fprintf(out, "  CALCULATE SAFETY FACTORS        -- %i\n", o.m_calcSafetyFactors);
    std::fprintf(out, "  CALCULATE REMOTE STRAINS        -- %i\n", o.m_calcRemoteStrains);
    std::fprintf(out, "  CALCULATE ENERGY VALUES         -- %i\n", o.m_calcEnergy);
    std::fprintf(out, "  INCLUDE FAULT CALCULATION       -- %i\n", o.m_includeFault);
    std::fprintf(out, "  CALCULATE ROOF BENDING STRESSES -- %i\n", o.m_calcRoofStress);
    std::fprintf(out, "\n");
}

// 9. Boundary conditions.
void PrintBoundaries(std::FILE* out, const ElementGrid& g)
{
    std::fprintf(out, "  BOUNDARY CONDITION VALUES\n\n");
    std::fprintf(out, "  THE NORTH BOUNDARY CONDITION -- %i\n", g.m_bcNorth);
    std::fprintf(out, "  THE EAST BOUNDARY CONDITION  -- %i\n", g.m_bcEast);
    std::fprintf(out, "  THE SOUTH BOUNDARY CONDITION -- %i\n", g.m_bcSouth);
    std::fprintf(out, "  THE WEST BOUNDARY CONDITION  -- %i\n", g.m_bcWest);
    std::fprintf(out, "\n");
}

// 10. Off-seam grid, when there are planes.
void PrintOffSeamGrid(std::FILE* out, const OffSeamGrid& o)
{
    if (o.m_numOffSeamPlanes <= 0) return;
    // Plane heights are stored from element 1, so a vector of size 1 has no first plane yet and 0
    // is printed instead. Only the first plane's Z is echoed; with three planes, the other two
    // heights do not appear.
    const double z1 = o.m_offSeamZ.size() > 1 ? o.m_offSeamZ[1] : 0.0;
    std::fprintf(out, "  OFF-SEAM GRID DETAILS\n\n");
    std::fprintf(out, "  X COORDINATE OF OFF-SEAM GRID ORIGIN -- %f\n", o.m_offSeamX);
    std::fprintf(out, "  Y COORDINATE OF OFF-SEAM GRID ORIGIN -- %f\n", o.m_offSeamY);
    std::fprintf(out, "  Z COORDINATE OF OFF-SEAM GRID ORIGIN -- %f\n", z1);
    std::fprintf(out, "  WIDTH OF OFF-SEAM BLOCKS             -- %f\n", o.m_offSeamBlockWidth);
    std::fprintf(out, "  NO. OF OFF_SEAM BLOCKS ALONG X AXIS  -- %i\n", o.m_offSeamNumX);
    std::fprintf(out, "  NO. OF OFF_SEAM BLOCKS ALONG Y AXIS  -- %i\n", o.m_offSeamNumY);
    std::fprintf(out, "  TOTAL NO. OF OFF_SEAM BLOCKS         -- %i\n", o.m_offSeamNumBlocks);
    std::fprintf(out, "\n");
}

// 11. Fault, when it is on.
void PrintFault(std::FILE* out, const FaultLine& f, const ModelOptions& o)
{
    // Exactly 1 turns the block on. Any other value leaves it out, though PrintControl has already
    // listed that value.
    if (o.m_includeFault != 1) return;
    std::fprintf(out, "  FAULT CALCULATION DETAILS\n\n");
    // The two pairs of grid lines swap roles with the direction: across the fault they enclose it,
    // along the fault they give its extent. Any nonzero flag selects the Y direction.
    if (f.m_faultParallelY == 0) {
        std::fprintf(out, "  FAULT IS PARALLEL TO THE X AXIS \n");
        std::fprintf(out, "  BETWEEN Y GRID LINES %i and %i \n", f.m_faultYFirst, f.m_faultYLast);
        std::fprintf(out, "  AND EXTENDS FROM X GRID LINE %i to %i \n", f.m_faultXFirst, f.m_faultXLast);
    } else {
        std::fprintf(out, "  FAULT IS PARALLEL TO THE Y AXIS \n");
        std::fprintf(out, "  BETWEEN X GRID LINES %i and %i \n", f.m_faultXFirst, f.m_faultXLast);
        std::fprintf(out, "  AND EXTENDS FROM Y GRID LINE %i to %i \n", f.m_faultYFirst, f.m_faultYLast);
    }
    std::fprintf(out, "\n");
}

// 12. The fine-mesh maps, read back from the step code files into m_codes.
void PrintCodeMaps(std::FILE* out, CModelDat& m)
{
    const int S = m.m_numSeams, NX = m.m_numX, NY = m.m_numY;
    // An array that is already held is reused without a size check, so it must cover these same
    // ranges, inclusive at both ends. With no steps nothing is allocated and the loop below does
    // not run.
    if (m.m_numSteps >= 1 && !m.m_codes.Held()) m.m_codes.Allocate(1, S, 1, NX, 1, NY);
    // One report line: NX codes and a final line feed that the loops below do not overwrite, so NX
    // = 5 gives 6 bytes. The test on NX keeps a negative count from becoming a huge unsigned size.
    std::string row(static_cast<std::size_t>(NX > 0 ? NX : 0) + 1, '\n');
    // Every step is read into the same array, so after the loop m_codes holds the codes of the
    // last step only.
    for (int n = 1; n <= m.m_numSteps; ++n) {
        FilePtr codes(std::fopen(StepCodeFileName(m, n).c_str(), "r"), &std::fclose);
        if (!codes) Fail("Could Not Open Temporary File with Seam Codes - PI4", 4);
        for (int s = 1; s <= S; ++s) {
            std::fprintf(out, "     FINE MESH, STEP = %i, SEAM = %i\n\n", n, s);
            char** grid = m.m_codes[s];
            // The codes are read in sequence without seeking, seam after seam and, within a seam,
            // from row NY down to row 1 with x rising. Changing the order of these loops would put
            // codes in the wrong elements.
            for (int y = NY; y >= 1; --y) {
                for (int x = 1; x <= NX; ++x) {
                    // The code stays an int until EOF has been ruled out; narrowed to char first,
                    // a valid code could be mistaken for EOF, or EOF missed.
                    const int c = ReadCodeChar(codes.get());
                    if (c == EOF) Fail("Error reading the fine mesh codes - PI4\n", 4);
                    grid[x][y] = static_cast<char>(c);
                }
            }
            // A seam is printed only after it has been read whole, so a file that ends early
            // leaves the heading in the report but no partial map. Row NY comes first, which puts
            // the highest y at the top.
            for (int y = NY; y >= 1; --y) {
                for (int x = 1; x <= NX; ++x) row[static_cast<std::size_t>(x - 1)] = grid[x][y];
                std::fwrite(row.data(), 1, row.size(), out);
            }
            std::fprintf(out, "\n");
        }
    }
}

} // namespace

void PrintInput(CModelDat& m)
{
    // The path is kept in the model. Opening with "w" empties an existing file at once, so this
    // path must not be the input file's; OutputThatIsTheInput can tell beforehand.
    m.m_outputPath = m.m_folder + m.m_fileTitle + ".out";
    FilePtr report(std::fopen(m.m_outputPath.c_str(), "w"), &std::fclose);
    if (!report) Fail("Error in Opening Output File - PI1\n", 1);
    std::FILE* out = report.get();

    // 1. The title keeps its own line end, so an empty line follows it.
    if (std::fprintf(out, "%s\n", m.m_title.c_str()) < 0) Fail("Trouble Printing Input File - PI2\n", 2);
    PrintRockMass(out, m);
    PrintUnits(out, m.m_unitSystem);
    PrintMaterials(out, m);
    // The model is passed once for each part a block needs, since CModelDat converts to
    // ElementGrid, SeamSet and the others.
    PrintGrid(out, m, m);
    PrintControl(out, m, m, m.m_numOffSeamPlanes);
    PrintBoundaries(out, m);
    PrintOffSeamGrid(out, m);
    PrintFault(out, m, m);
    PrintCodeMaps(out, m);

    // 13.
    std::fprintf(out, "\n");
    // Output is buffered, so a full disk may not show until the file is closed, and the blocks
    // above do not test their own writes. release() gives up ownership first, so that the FilePtr
    // does not close the file a second time.
    if (!CloseAndCheck(report.release()))
        Fail(Format("Could not write the report %s completely (is the disk full?) - PI5\n", m.m_outputPath.c_str()),
             5);
}

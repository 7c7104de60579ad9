// ReadInput: reads the input file m_inputPath into the model, validates it,
// and writes one step code file per mining step.
//
// Every failure shows one message (ShowMessage) whose text ends in the tag of
// the check ("... - RI5c\n") and returns the number in the tag; the model then
// holds no code grid.  A unit system below 0 is fatal (SetupUnits throws PU1).
// The checks beyond the original table (a file that ends before a header line,
// seam counts below 1, negative sizes and step counts, zero vertical
// separations, the off-seam elevations, invalid codes, missing codes and step
// code files that cannot be written) use the same scheme: the tag's group
// number is the line of the file the check belongs to.
#include "core/material_laws.h"
#include "core/model_dat.h"
#include "core/valid_ranges.h"
#include "core/text_file.h"
#include "input/comma_field.h"
#include "input/output_paths.h"
#include "input/strict_fields.h"
#include "input/text_input.h"

#include <memory>
#include <vector>

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePtr OpenFile(const std::string& path, const char* mode)
{
    return FilePtr(std::fopen(path.c_str(), mode), &std::fclose);
}

// The longest title kept, its line end included.
constexpr std::size_t kTitleLength = 100;
// The longest line read: far beyond any header line (the off-seam line of
// many planes included), far below what would strain the memory.
constexpr std::size_t kMaxInputLine = 1 << 16;

// A code character that names a material or marks an element: 'A'..'Z',
// 'a'..'z' (materials 0..51), '1' (mined out) and '0' (accepted here, refused
// by the calculations at run time).
bool IsCodeCharacter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '1' || c == '0';
}

// Material index of a letter code, -1 for '1' and '0'.
int MaterialIndexOf(int c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    return -1;
}

// "'#'" for a printable character, otherwise only its number.
std::string DescribeCharacter(int c)
{
    if (c > ' ' && c < 127) return Format("'%c' (character %i)", c, c);
    return Format("character %i", c);
}

bool IsBlank(const std::string& text)
{
    for (char c : text)
        if (!IsCodeWhiteSpace(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

int CModelDat::ReadInput()
{
    // 1. A code grid left by an earlier read that no run consumed.
    m_codes.Release();

    auto fail = [this](const std::string& text, int result) {
        m_codes.Release();
        ShowMessage(text);
        return result;
    };
    auto ended = [&](const char* what, const char* tag, int result) {
        return fail(Format("The Input File ended before %s - %s\n", what, tag), result);
    };

    // 2. Title.
    FilePtr in = OpenFile(m_inputPath, "r");
    if (!in) return fail("Error in Opening Input File - RI1a\n", 1);
    std::FILE* f = in.get();
    std::string line;
    int fileLine = 0;
    bool tooLong = false;
    // Every line is read whole but bounded, so an endless file (a link to
    // /dev/zero) is refused instead of exhausting the memory.
    auto next = [&](std::string& text) {
        ++fileLine;
        return ReadBoundedLine(f, text, kMaxInputLine, tooLong);
    };
    auto overlong = [&]() {
        return fail(Format("Line %i of the input file is longer than %zu characters: this is not an input file - "
                           "RI1d\n",
                           fileLine, kMaxInputLine),
                    1);
    };
    if (!next(line)) return tooLong ? overlong() : fail("Error in Reading Title - RI1a\n", 1);
    if (line.size() > kTitleLength - 1) line.resize(kTitleLength - 1);
    m_title = line + "\n";
    // A line that fails its strict reading: its message, and the line's result.
    auto bad = [&](const StrictLine& l) { return fail(l.Error(), l.Result()); };

    // 3. Host properties.
    if (!next(line)) return tooLong ? overlong() : ended("the Host Properties line (line 2)", "RI2a", 2);
    {
        StrictLine l(line, fileLine, "the Host Properties line", 2);
        m_hasCoalSetLines = 0; // may be left off: no coal set lines
        l.Real(0, "m_poissonsRatio", m_poissonsRatio) && l.Real(1, "m_elasticModulus", m_elasticModulus) &&
            l.Real(2, "m_layerThickness", m_layerThickness) && l.Int(3, "m_numSeams", m_numSeams) &&
            l.Int(4, "m_unitSystem", m_unitSystem) && l.OptionalInt(5, "m_hasCoalSetLines", m_hasCoalSetLines) &&
            l.NoExtra(6);
        if (!l.Ok()) return bad(l);
        if (m_numSeams > kMaxSeams) return fail("Can Only Specify up to 10 Different Seams - RI2b\n", 2);
        if (m_numSeams < 1) return fail("The Number of Seams Must Be at Least 1 - RI2d\n", 2);
        if (m_unitSystem > 3) return fail("Can Only Specify a Unit Number from 0 to 3 - RI2c\n", 2);
        // 4. Labels for the new unit system (throws PU1 below 0).  The options
        // still hold the previous model's values; step 17 builds the headers again.
        SetupUnits();
        l.CheckRange(0, "m_poissonsRatio", m_poissonsRatio) && l.CheckRange(1, "m_elasticModulus", m_elasticModulus) &&
            l.CheckRange(2, "m_layerThickness", m_layerThickness) &&
            l.CheckRange(5, "m_hasCoalSetLines", m_hasCoalSetLines);
        if (!l.Ok()) return bad(l);
    }

    // 5.
    if (m_hasCoalSetLines == 1 && !next(line))
        return tooLong ? overlong() : ended("the line that follows the Host Properties line (line 2a)", "RI2e", 2);

    // 6. Materials.
    if (!next(line)) return tooLong ? overlong() : ended("the Materials line (line 3)", "RI3a", 3);
    {
        StrictLine l(line, fileLine, "the Materials line", 3);
        m_numCoalSets = 0; // may be left off
        l.Int(0, "m_numMaterials", m_numMaterials) && l.OptionalInt(1, "m_numCoalSets", m_numCoalSets) &&
            l.NoExtra(2);
        if (!l.Ok()) return bad(l);
        if (m_numMaterials < 1 || m_numMaterials > kMaxMaterials)
            return fail("The Number of In Seam Materials Must Be Between 1 and 52 - RI3b\n", 3);
        if (!l.CheckRange(1, "m_numCoalSets", m_numCoalSets)) return bad(l);
    }

    // 7. Material lines; a bad type is reported once, after the last of them.
    // The properties a material's law uses must be given; the others may be
    // left off.  Their ranges are checked once every type is known good.
    bool badType = false;
    std::vector<int> materialLines(static_cast<std::size_t>(m_numMaterials));
    for (int k = 0; k < m_numMaterials; ++k) {
        if (!next(line))
            return tooLong ? overlong()
                           : fail(Format("The Input File ended before material line %i of %i (line 4) - RI4a\n",
                                         k + 1, m_numMaterials),
                                  4);
        materialLines[static_cast<std::size_t>(k)] = fileLine;
        StrictLine l(line, fileLine, Format("material line %i", k + 1), 4);
        l.Int(0, "m_materialType", m_materialType[k]);
        const int type = m_materialType[k];
        const int required = tavisk::MaterialRequiredProperties(type);
        for (int v = 0; v < tavisk::laws::kNumProperties && l.Ok(); ++v) {
            m_materialProps[k][v] = 0.0;
            std::string name(tavisk::MaterialPropertyName(type, v));
            if (name.empty()) name = Format("property %i", v + 1);
            l.RealNamed(v + 1, name, v < required, m_materialProps[k][v]);
        }
        l.NoExtra(1 + tavisk::laws::kNumProperties);
        if (!l.Ok()) return bad(l);
        if (tavisk::laws::LawOfType(type) == nullptr) badType = true;
    }
    if (badType)
        return fail(Format("The Material Type Number Must Be Between 1 and %i - RI4b\n", tavisk::laws::kNumLawTypes),
                    4);
    for (int k = 0; k < m_numMaterials; ++k) {
        const std::string why = tavisk::CheckMaterial(m_materialType[k], m_materialProps[k]);
        if (!why.empty())
            return fail(Format("Line %i of the input file (material line %i, code %c): %s - RI4v\n",
                               materialLines[static_cast<std::size_t>(k)], k + 1,
                               k < 26 ? 'A' + k : 'a' + (k - 26), why.c_str()),
                        4);
    }

    // 8. Coal-set lines, skipped.
    if (m_hasCoalSetLines == 1 && m_numCoalSets > 0) {
        for (int k = 1; k <= m_numCoalSets; ++k) {
            if (!next(line))
                return tooLong ? overlong()
                               : fail(Format("The Input File ended before coal set line %i of %i (line 4a) - RI4c\n",
                                             k, m_numCoalSets),
                                      4);
        }
    }

    // 9. Grid.
    if (!next(line)) return tooLong ? overlong() : ended("the Grid line (line 5)", "RI5a", 5);
    {
        StrictLine l(line, fileLine, "the Grid line", 5);
        l.Real(0, "m_elementWidth", m_elementWidth) && l.Int(1, "m_numX", m_numX) && l.Int(2, "m_numY", m_numY) &&
            l.Real(3, "m_stressGradient", m_stressGradient) && l.NoExtra(4);
        if (!l.Ok()) return bad(l);
        if (m_numX % 10 != 0 || m_numY % 10 != 0)
            return fail(Format("Fine mesh size must be divisible by %i - RI5b\n", 10), 5);
        if (m_elementWidth == 0) return fail("Element width must be non-zero - RI5c\n", 5);
        if (m_numX == 0) return fail("The number of X elements must be non-zero - RI5d\n", 5);
        if (m_numY == 0) return fail("The number of Y elements must be non-zero - RI5e\n", 5);
        if (m_numX < 0) return fail("The number of X elements must not be negative - RI5f\n", 5);
        if (m_numY < 0) return fail("The number of Y elements must not be negative - RI5g\n", 5);
        l.CheckRange(0, "m_elementWidth", m_elementWidth) && l.CheckRange(3, "m_stressGradient", m_stressGradient);
        if (!l.Ok()) return bad(l);
    }
    const long long perSeam = static_cast<long long>(m_numX) * m_numY;
    if (perSeam > kMaxGridElements / m_numSeams)
        return fail(Format("The grid of %i x %i elements in %i seams is too large: at most %lld elements "
                           "in all seams together - RI5h\n",
                           m_numX, m_numY, m_numSeams, kMaxGridElements),
                    5);

    // 10. Seams.
    for (int s = 1; s <= m_numSeams; ++s) {
        if (!next(line))
            return tooLong ? overlong()
                           : fail(Format("The Input File ended before the line of seam %i (line 6) - RI6a\n", s), 6);
        StrictLine l(line, fileLine, Format("the line of seam %i", s), 6);
        l.Real(0, "m_seamX", m_seamX[s]) && l.Real(1, "m_seamY", m_seamY[s]) && l.Real(2, "m_seamZ", m_seamZ[s]) &&
            l.Real(3, "m_seamThickness", m_seamThickness[s]) && l.NoExtra(4) &&
            l.CheckRange(2, "m_seamZ", m_seamZ[s]) && l.CheckRange(3, "m_seamThickness", m_seamThickness[s]);
        if (!l.Ok()) return bad(l);
    }
    // The interseam kernel divides by the vertical separation of two seams.
    // (The mirror-image kernel divides by Z_i + Z_j, which the seams' range,
    // below the ground surface, keeps from 0.)
    for (int i = 1; i <= m_numSeams; ++i) {
        for (int j = i + 1; j <= m_numSeams; ++j) {
            if (m_seamZ[i] == m_seamZ[j])
                return fail(Format("Seams %i and %i are both at elevation Z = %g: seams must lie at different "
                                   "elevations - RI6b\n",
                                   i, j, m_seamZ[i]),
                            6);
        }
    }

    // 11. Control.
    if (!next(line)) return tooLong ? overlong() : ended("the Control line (line 7)", "RI7a", 7);
    StrictLine control(line, fileLine, "the Control line", 7);
    {
        StrictLine& l = control;
        l.Real(0, "m_relaxFactor", m_relaxFactor) && l.Real(1, "m_convergence", m_convergence) &&
            l.Int(2, "m_maxIterations", m_maxIterations) && l.Int(3, "m_startStep", m_startStep) &&
            l.Int(4, "m_numSteps", m_numSteps);
        // The options may be left off the end of the line: a missing one is off.
        int* options[] = {&m_surfaceEffects,    &m_numOffSeamPlanes, &m_calcTopo,     &m_calcSafetyFactors,
                          &m_calcRemoteStrains, &m_calcEnergy,       &m_includeFault, &m_calcRoofStress};
        const char* names[] = {"m_surfaceEffects",    "m_numOffSeamPlanes", "m_calcTopo",     "m_calcSafetyFactors",
                               "m_calcRemoteStrains", "m_calcEnergy",       "m_includeFault", "m_calcRoofStress"};
        for (int v = 0; v < 8 && l.Ok(); ++v) {
            *options[v] = 0;
            l.OptionalInt(5 + v, names[v], *options[v]);
        }
        l.NoExtra(13);
        if (!l.Ok()) return bad(l);
    }
    if (m_numSteps > kMaxSteps) return fail(Format("The Number of Steps Must be at Most %i - RI7b\n", kMaxSteps), 7);
    if (m_numSteps < 0) return fail("The Number of Steps Must Not Be Negative - RI7c\n", 7);
    {
        StrictLine& l = control;
        l.CheckRange(0, "m_relaxFactor", m_relaxFactor) && l.CheckRange(1, "m_convergence", m_convergence) &&
            l.CheckRange(2, "m_maxIterations", m_maxIterations) &&
            l.CheckRange(5, "m_surfaceEffects", m_surfaceEffects) &&
            l.CheckRange(6, "m_numOffSeamPlanes", m_numOffSeamPlanes) && l.CheckRange(7, "m_calcTopo", m_calcTopo) &&
            l.CheckRange(8, "m_calcSafetyFactors", m_calcSafetyFactors) &&
            l.CheckRange(9, "m_calcRemoteStrains", m_calcRemoteStrains) &&
            l.CheckRange(10, "m_calcEnergy", m_calcEnergy) && l.CheckRange(11, "m_includeFault", m_includeFault) &&
            l.CheckRange(12, "m_calcRoofStress", m_calcRoofStress);
        if (!l.Ok()) return bad(l);
    }

    // 12. Boundary conditions.
    if (!next(line)) return tooLong ? overlong() : ended("the Boundary Conditions line (line 8)", "RI8a", 8);
    {
        StrictLine l(line, fileLine, "the Boundary Conditions line", 8);
        l.Int(0, "m_bcNorth", m_bcNorth) && l.Int(1, "m_bcEast", m_bcEast) && l.Int(2, "m_bcSouth", m_bcSouth) &&
            l.Int(3, "m_bcWest", m_bcWest) && l.NoExtra(4);
        if (!l.Ok()) return bad(l);
    }
    for (int bc : {m_bcNorth, m_bcEast, m_bcSouth, m_bcWest}) {
        if (bc != 0 && bc != 1) return fail("The Boundary Conditions must be either a '0' or a '1' - RI8b\n", 8);
    }

    // 13. Off-seam grid: plane 1's elevation is value 6, planes 2, 3, ... follow
    // as values 7, 8, ...
    if (m_numOffSeamPlanes > 0) {
        const int P = m_numOffSeamPlanes;
        if (!next(line)) return tooLong ? overlong() : ended("the Off-Seam Grid line (line 9)", "RI9a", 9);
        StrictLine l(line, fileLine, "the Off-Seam Grid line", 9);
        l.Int(0, "m_offSeamNumBlocks", m_offSeamNumBlocks) && l.Real(1, "m_offSeamBlockWidth", m_offSeamBlockWidth) &&
            l.Int(2, "m_offSeamNumX", m_offSeamNumX) && l.Int(3, "m_offSeamNumY", m_offSeamNumY) &&
            l.Real(4, "m_offSeamX", m_offSeamX) && l.Real(5, "m_offSeamY", m_offSeamY);
        if (!l.Ok()) return bad(l);
        const long long blocks = static_cast<long long>(m_offSeamNumX) * m_offSeamNumY;
        if (blocks != m_offSeamNumBlocks) return fail("Inconsistent Data in the Offseam Input Line - RI9b\n", 9);
        if (m_offSeamNumX < 0 || m_offSeamNumY < 0)
            return fail("The numbers of off-seam blocks along X and Y must not be negative - RI9c\n", 9);
        int given = 0;
        while (given < P && !IsBlank(CommaField(line, 6 + given))) ++given;
        if (given < P)
            return fail(Format("%i off-seam planes were selected but the Off-Seam Grid line gives the elevations "
                               "of only %i (values 6, 7, 8, ... of the line, counted from 0, are the elevations "
                               "of planes 1, 2, 3, ...) - RI9d\n",
                               P, given),
                        9);
        if (blocks * P > kMaxGridElements)
            return fail(Format("The off-seam grid of %i planes of %i x %i blocks is too large: at most %lld "
                               "blocks in all planes together - RI9e\n",
                               P, m_offSeamNumX, m_offSeamNumY, kMaxGridElements),
                        9);
        l.CheckRange(0, "m_offSeamNumBlocks", m_offSeamNumBlocks) &&
            l.CheckRange(1, "m_offSeamBlockWidth", m_offSeamBlockWidth) &&
            l.CheckRange(2, "m_offSeamNumX", m_offSeamNumX) && l.CheckRange(3, "m_offSeamNumY", m_offSeamNumY);
        m_offSeamZ.assign(static_cast<std::size_t>(P) + 1, 0.0);
        for (int p = 1; p <= P && l.Ok(); ++p) l.Real(5 + p, "m_offSeamZ", m_offSeamZ[static_cast<std::size_t>(p)]);
        l.NoExtra(6 + P);
        if (!l.Ok()) return bad(l);
        // The displacement kernel divides by the separation of a plane from
        // every seam and, with surface effects, from every seam's image.
        for (int p = 1; p <= P; ++p) {
            for (int s = 1; s <= m_numSeams; ++s) {
                if (m_offSeamZ[p] == m_seamZ[s])
                    return fail(Format("Off-seam plane %i and seam %i are both at elevation Z = %g: an off-seam "
                                       "plane must not lie at the elevation of a seam - RI9f\n",
                                       p, s, m_seamZ[s]),
                                9);
                if (m_surfaceEffects == 1 && m_offSeamZ[p] == -m_seamZ[s])
                    return fail(Format("Off-seam plane %i at Z = %g lies at the mirror image of seam %i (Z = %g) "
                                       "in the ground surface, which is not allowed when surface effects are "
                                       "included - RI9g\n",
                                       p, m_offSeamZ[p], s, m_seamZ[s]),
                                9);
            }
        }
    }

    // 14. Fault (note the order: the two last grid lines come first).
    if (m_includeFault == 1) {
        if (!next(line)) return tooLong ? overlong() : ended("the Fault line (line 10)", "RI10a", 10);
        StrictLine l(line, fileLine, "the Fault line", 10);
        l.Int(0, "m_faultParallelY", m_faultParallelY) && l.Int(1, "m_faultXLast", m_faultXLast) &&
            l.Int(2, "m_faultYLast", m_faultYLast) && l.Int(3, "m_faultXFirst", m_faultXFirst) &&
            l.Int(4, "m_faultYFirst", m_faultYFirst) && l.NoExtra(5);
        if (!l.Ok()) return bad(l);
    }

    // Every file written from here on (and by the echo and the run) must not
    // be the input file itself.
    if (const std::string clash = OutputThatIsTheInput(*this); !clash.empty())
        return fail(Format("The input file %s would be overwritten by the model's own output file %s: rename the "
                           "input file (the usual extension is .inp) - RI1b\n",
                           m_inputPath.c_str(), clash.c_str()),
                    1);

    // 15. The code grid.
    const int S = m_numSeams, NX = m_numX, NY = m_numY;
    m_codes.Allocate(1, S, 1, NX, 1, NY);
    for (auto& used : m_materialsUsed) used = 0;

    // 16. One step code file per step; the grid keeps the last step's codes.
    const long long allCodes = static_cast<long long>(m_numSteps) * S * perSeam;
    long long codesRead = 0;
    std::string row(static_cast<std::size_t>(NX) + 1, '\n');
    for (int n = 1; n <= m_numSteps; ++n) {
        const std::string name = StepCodeFileName(n);
        FilePtr out = OpenFile(name, "w");
        if (!out)
            return fail(Format("Could not create the step code file %s for step %i - RI11a\n", name.c_str(), n),
                        11);
        for (int s = 1; s <= S; ++s) {
            char** grid = m_codes[s];
            long long seamRead = 0;
            for (int y = NY; y >= 1; --y) {
                for (int x = 1; x <= NX; ++x) {
                    const int c = ReadCodeChar(f);
                    if (c == EOF)
                        return fail(Format("The Input File ended before all material codes were read: step %i, "
                                           "seam %i lacks %lld of its %lld codes, and %lld codes are missing in "
                                           "all - RI11b\n",
                                           n, s, perSeam - seamRead, perSeam, allCodes - codesRead),
                                    11);
                    if (!IsCodeCharacter(c))
                        return fail(Format("Invalid material code %s at step %i, seam %i, X = %i, Y = %i: a code "
                                           "is a letter A-Z or a-z, '1' (mined out) or '0' - RI11d\n",
                                           DescribeCharacter(c).c_str(), n, s, x, y),
                                    11);
                    const int k = MaterialIndexOf(c);
                    if (k >= m_numMaterials)
                        return fail(Format("Material code '%c' at step %i, seam %i, X = %i, Y = %i selects "
                                           "material %i, but the input file defines only %i materials - RI11e\n",
                                           c, n, s, x, y, k + 1, m_numMaterials),
                                    11);
                    if (k >= 0) m_materialsUsed[s] |= std::uint64_t{1} << k;
                    grid[x][y] = static_cast<char>(c);
                    ++seamRead;
                    ++codesRead;
                }
            }
            bool written = true;
            for (int y = NY; y >= 1 && written; --y) {
                for (int x = 1; x <= NX; ++x) row[static_cast<std::size_t>(x - 1)] = grid[x][y];
                written = std::fwrite(row.data(), 1, row.size(), out.get()) == row.size();
            }
            if (!written)
                return fail(Format("Error writing the fine mesh codes to %s (step %i, seam %i) - RI11c\n",
                                   name.c_str(), n, s),
                            11);
        }
        if (!CloseAndCheck(out.release()))
            return fail(Format("Error writing the fine mesh codes to %s (step %i) - RI11c\n", name.c_str(), n), 11);
    }

    // 17. Headers with all options of the new model.
    in.reset();
    SetupUnits();
    return 0;
}

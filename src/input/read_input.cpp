// The input reader: one function per line of the file, each reading its
// values and making its checks in the order the users' files have always been
// checked.  The tag of a check names the line it belongs to (RI5c is a check
// of line 5, the grid); the status of its failure is that line number.
// Every value is read through InputLines::Int and InputLines::Real, the one
// place where a field of the file becomes a number.
#include "input/read_input.h"

#include "core/atomic_file.h"

#include "core/memory_budget.h"

#include "core/material_laws.h"
#include "core/model_dat.h"
#include "core/valid_ranges.h"
#include "core/text_file.h"
#include "input/comma_field.h"
#include "input/input_error.h"
#include "input/output_paths.h"
#include "input/setup_units.h"
#include "input/step_code_set.h"
#include "input/step_codes.h"
#include "input/strict_fields.h"
#include "input/text_input.h"

#include <memory>
#include <new>
#include <vector>

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePtr OpenFile(const std::string& path, const char* mode)
{
    return FilePtr(std::fopen(path.c_str(), mode), &std::fclose);
}

[[noreturn]] void Fail(const std::string& text, int status) { throw InputError(text, status, kReadFailedText); }

// The longest title kept, its line end included.
constexpr std::size_t kTitleLength = 100;
// The longest line read: far beyond any header line (the off-seam line of
// many planes included), far below what would strain the memory.  A longer
// one (an endless file, a link to /dev/zero) is refused.
constexpr std::size_t kMaxInputLine = 1 << 16;

// The lines of the input file in order, and the values of the current one.
class InputLines {
public:
    explicit InputLines(std::FILE* f) : m_file(f) {}

    // The next line; when the file has ended, fails with `message`.
    void Next(const std::string& message, int status)
    {
        ++m_number;
        bool tooLong = false;
        if (ReadBoundedLine(m_file, m_line, kMaxInputLine, tooLong)) return;
        if (tooLong)
            Fail(Format("Line %i of the input file is longer than %zu characters: this is not an input file - "
                        "RI1d\n",
                        m_number, kMaxInputLine),
                 1);
        Fail(message, status);
    }
    // The next line, or "The Input File ended before <what> - <tag>".
    void Next(const char* what, const char* tag, int status)
    {
        Next(Format("The Input File ended before %s - %s\n", what, tag), status);
    }
    const std::string& Text() const { return m_line; }
    int Number() const { return m_number; }
    std::FILE* File() const { return m_file; }

    // The values of the current line, read strictly (strict_fields.h):
    // `role` names the line in messages, `tagLine` is its number in the tags.
    StrictLine Strict(const std::string& role, int tagLine) const
    {
        return StrictLine(m_line, m_number, role, tagLine);
    }
    // Whether value n holds nothing but blanks (or is missing).
    bool Blank(int n) const
    {
        for (char c : CommaField(m_line, n))
            if (!IsCodeWhiteSpace(static_cast<unsigned char>(c))) return false;
        return true;
    }

private:
    std::FILE* m_file;
    std::string m_line;
    int m_number = 0;
};

// Fails with the first problem a strictly read line found.
void Check(const StrictLine& l)
{
    if (!l.Ok()) Fail(l.Error(), l.Result());
}

// ---- Header lines ---------------------------------------------------------------

void ReadTitle(InputLines& in, CModelDat& m)
{
    in.Next("Error in Reading Title - RI1a\n", 1);
    std::string title = in.Text();
    if (title.size() > kTitleLength - 1) title.resize(kTitleLength - 1);
    m.m_title = title + "\n";
}

// Line 2, then the labels of the new unit system.  A system below 0 has no
// labels (SetupUnits ends the program with PU1); the options still hold the
// previous model's values, so the headers are built again at the end.
void ReadHostLine(InputLines& in, CModelDat& m, bool console)
{
    in.Next("the Host Properties line (line 2)", "RI2a", 2);
    StrictLine l = in.Strict("the Host Properties line", 2);
    m.m_hasCoalSetLines = 0; // may be left off: no coal set lines
    l.Real(0, "m_poissonsRatio", m.m_poissonsRatio) && l.Real(1, "m_elasticModulus", m.m_elasticModulus) &&
        l.Real(2, "m_layerThickness", m.m_layerThickness) && l.Int(3, "m_numSeams", m.m_numSeams) &&
        l.Int(4, "m_unitSystem", m.m_unitSystem) && l.OptionalInt(5, "m_hasCoalSetLines", m.m_hasCoalSetLines) &&
        l.NoExtra(6);
    Check(l);
    if (m.m_numSeams > kMaxSeams) Fail("Can Only Specify up to 10 Different Seams - RI2b\n", 2);
    if (m.m_numSeams < 1) Fail("The Number of Seams Must Be at Least 1 - RI2d\n", 2);
    if (m.m_unitSystem > 3) Fail("Can Only Specify a Unit Number from 0 to 3 - RI2c\n", 2);
    try {
        SetupUnits(m, m, m);
    } catch (const FatalError& e) {
        if (console) m.Console(e.Message());
        throw;
    }
    l.CheckRange(0, "m_poissonsRatio", m.m_poissonsRatio) && l.CheckRange(1, "m_elasticModulus", m.m_elasticModulus) &&
        l.CheckRange(2, "m_layerThickness", m.m_layerThickness) &&
        l.CheckRange(5, "m_hasCoalSetLines", m.m_hasCoalSetLines);
    Check(l);
    if (m.m_hasCoalSetLines == 1)
        in.Next("the line that follows the Host Properties line (line 2a)", "RI2e", 2);
}

// Line 3 and the material lines; a bad type is reported once, after the last
// of them.  Then the coal-set lines, skipped.
void ReadMaterialLines(InputLines& in, CModelDat& m)
{
    in.Next("the Materials line (line 3)", "RI3a", 3);
    {
        StrictLine l = in.Strict("the Materials line", 3);
        m.m_numCoalSets = 0; // may be left off
        l.Int(0, "m_numMaterials", m.m_numMaterials) && l.OptionalInt(1, "m_numCoalSets", m.m_numCoalSets) &&
            l.NoExtra(2);
        Check(l);
        if (m.m_numMaterials < 1 || m.m_numMaterials > kMaxMaterials)
            Fail("The Number of In Seam Materials Must Be Between 1 and 52 - RI3b\n", 3);
        l.CheckRange(1, "m_numCoalSets", m.m_numCoalSets);
        Check(l);
    }

    // The properties a material's law uses must be given; the others may be
    // left off.  Their ranges are checked once every type is known good.
    bool badType = false;
    std::vector<int> fileLines(static_cast<std::size_t>(m.m_numMaterials));
    for (int k = 0; k < m.m_numMaterials; ++k) {
        in.Next(Format("The Input File ended before material line %i of %i (line 4) - RI4a\n", k + 1,
                       m.m_numMaterials),
                4);
        fileLines[static_cast<std::size_t>(k)] = in.Number();
        StrictLine l = in.Strict(Format("material line %i", k + 1), 4);
        l.Int(0, "m_materialType", m.m_materialType[k]);
        const int type = m.m_materialType[k];
        const int required = tavisk::MaterialRequiredProperties(type);
        for (int v = 0; v < tavisk::laws::kNumProperties && l.Ok(); ++v) {
            m.m_materialProps[k][v] = 0.0;
            std::string name(tavisk::MaterialPropertyName(type, v));
            if (name.empty()) name = Format("property %i", v + 1);
            l.RealNamed(v + 1, name, v < required, m.m_materialProps[k][v]);
        }
        l.NoExtra(1 + tavisk::laws::kNumProperties);
        Check(l);
        if (tavisk::laws::LawOfType(type) == nullptr) badType = true;
    }
    if (badType) Fail(Format("The Material Type Number Must Be Between 1 and %i - RI4b\n", tavisk::laws::kNumLawTypes), 4);
    for (int k = 0; k < m.m_numMaterials; ++k) {
        const std::string why = tavisk::CheckMaterial(m.m_materialType[k], m.m_materialProps[k]);
        if (!why.empty())
            Fail(Format("Line %i of the input file (material line %i, code %c): %s - RI4v\n",
                        fileLines[static_cast<std::size_t>(k)], k + 1, k < 26 ? 'A' + k : 'a' + (k - 26),
                        why.c_str()),
                 4);
    }

    if (m.m_hasCoalSetLines == 1) {
        for (int k = 1; k <= m.m_numCoalSets; ++k)
            in.Next(Format("The Input File ended before coal set line %i of %i (line 4a) - RI4c\n", k,
                           m.m_numCoalSets),
                    4);
    }
}

void ReadGridLine(InputLines& in, CModelDat& m)
{
    in.Next("the Grid line (line 5)", "RI5a", 5);
    StrictLine l = in.Strict("the Grid line", 5);
    l.Real(0, "m_elementWidth", m.m_elementWidth) && l.Int(1, "m_numX", m.m_numX) && l.Int(2, "m_numY", m.m_numY) &&
        l.Real(3, "m_stressGradient", m.m_stressGradient) && l.NoExtra(4);
    Check(l);
    if (m.m_numX % 10 != 0 || m.m_numY % 10 != 0) Fail(Format("Fine mesh size must be divisible by %i - RI5b\n", 10), 5);
    if (m.m_elementWidth == 0) Fail("Element width must be non-zero - RI5c\n", 5);
    if (m.m_numX == 0) Fail("The number of X elements must be non-zero - RI5d\n", 5);
    if (m.m_numY == 0) Fail("The number of Y elements must be non-zero - RI5e\n", 5);
    if (m.m_numX < 0) Fail("The number of X elements must not be negative - RI5f\n", 5);
    if (m.m_numY < 0) Fail("The number of Y elements must not be negative - RI5g\n", 5);
    l.CheckRange(0, "m_elementWidth", m.m_elementWidth) && l.CheckRange(3, "m_stressGradient", m.m_stressGradient);
    Check(l);
    const long long perSeam = static_cast<long long>(m.m_numX) * m.m_numY;
    if (perSeam > ElementGrid::kMaxGridElements / m.m_numSeams)
        Fail(Format("The grid of %i x %i elements in %i seams is too large: at most %lld elements in all seams "
                    "together - RI5h\n",
                    m.m_numX, m.m_numY, m.m_numSeams, ElementGrid::kMaxGridElements),
             5);
}

// The seam lines.  The interseam kernel divides by the vertical separation of
// two seams, so no two may share an elevation.  (The mirror-image kernel
// divides by Z_i + Z_j, which the seams' range, below the ground surface,
// keeps from 0.)
void ReadSeamLines(InputLines& in, CModelDat& m)
{
    for (int s = 1; s <= m.m_numSeams; ++s) {
        in.Next(Format("The Input File ended before the line of seam %i (line 6) - RI6a\n", s), 6);
        StrictLine l = in.Strict(Format("the line of seam %i", s), 6);
        l.Real(0, "m_seamX", m.m_seamX[s]) && l.Real(1, "m_seamY", m.m_seamY[s]) &&
            l.Real(2, "m_seamZ", m.m_seamZ[s]) && l.Real(3, "m_seamThickness", m.m_seamThickness[s]) &&
            l.NoExtra(4) && l.CheckRange(2, "m_seamZ", m.m_seamZ[s]) &&
            l.CheckRange(3, "m_seamThickness", m.m_seamThickness[s]);
        Check(l);
    }
    for (int i = 1; i <= m.m_numSeams; ++i)
        for (int j = i + 1; j <= m.m_numSeams; ++j)
            if (m.m_seamZ[i] == m.m_seamZ[j])
                Fail(Format("Seams %i and %i are both at elevation Z = %g: seams must lie at different elevations "
                            "- RI6b\n",
                            i, j, m.m_seamZ[i]),
                     6);
}

void ReadControlLine(InputLines& in, CModelDat& m)
{
    in.Next("the Control line (line 7)", "RI7a", 7);
    StrictLine l = in.Strict("the Control line", 7);
    l.Real(0, "m_relaxFactor", m.m_relaxFactor) && l.Real(1, "m_convergence", m.m_convergence) &&
        l.Int(2, "m_maxIterations", m.m_maxIterations) && l.Int(3, "m_startStep", m.m_startStep) &&
        l.Int(4, "m_numSteps", m.m_numSteps);
    // The options may be left off the end of the line: a missing one is off.
    int* options[] = {&m.m_surfaceEffects,    &m.m_numOffSeamPlanes, &m.m_calcTopo,     &m.m_calcSafetyFactors,
                      &m.m_calcRemoteStrains, &m.m_calcEnergy,       &m.m_includeFault, &m.m_calcRoofStress};
    const char* names[] = {"m_surfaceEffects",    "m_numOffSeamPlanes", "m_calcTopo",     "m_calcSafetyFactors",
                           "m_calcRemoteStrains", "m_calcEnergy",       "m_includeFault", "m_calcRoofStress"};
    for (int v = 0; v < 8 && l.Ok(); ++v) {
        *options[v] = 0;
        l.OptionalInt(5 + v, names[v], *options[v]);
    }
    l.NoExtra(13);
    Check(l);
    if (m.m_numSteps > kMaxSteps) Fail(Format("The Number of Steps Must be at Most %i - RI7b\n", kMaxSteps), 7);
    if (m.m_numSteps < 0) Fail("The Number of Steps Must Not Be Negative - RI7c\n", 7);
    l.CheckRange(0, "m_relaxFactor", m.m_relaxFactor) && l.CheckRange(1, "m_convergence", m.m_convergence) &&
        l.CheckRange(2, "m_maxIterations", m.m_maxIterations);
    for (int v = 0; v < 8 && l.Ok(); ++v) l.CheckRange(5 + v, names[v], *options[v]);
    Check(l);
}

void ReadBoundaryLine(InputLines& in, CModelDat& m)
{
    in.Next("the Boundary Conditions line (line 8)", "RI8a", 8);
    StrictLine l = in.Strict("the Boundary Conditions line", 8);
    l.Int(0, "m_bcNorth", m.m_bcNorth) && l.Int(1, "m_bcEast", m.m_bcEast) && l.Int(2, "m_bcSouth", m.m_bcSouth) &&
        l.Int(3, "m_bcWest", m.m_bcWest) && l.NoExtra(4);
    Check(l);
    for (int bc : {m.m_bcNorth, m.m_bcEast, m.m_bcSouth, m.m_bcWest})
        if (bc != 0 && bc != 1) Fail("The Boundary Conditions must be either a '0' or a '1' - RI8b\n", 8);
}

// The displacement kernel divides by the separation of a plane from every
// seam and, with surface effects, from every seam's image.
void CheckPlaneElevations(const CModelDat& m)
{
    for (int p = 1; p <= m.m_numOffSeamPlanes; ++p) {
        const double z = m.m_offSeamZ[static_cast<std::size_t>(p)];
        for (int s = 1; s <= m.m_numSeams; ++s) {
            if (z == m.m_seamZ[s])
                Fail(Format("Off-seam plane %i and seam %i are both at elevation Z = %g: an off-seam plane must "
                            "not lie at the elevation of a seam - RI9f\n",
                            p, s, m.m_seamZ[s]),
                     9);
            if (m.m_surfaceEffects == 1 && z == -m.m_seamZ[s])
                Fail(Format("Off-seam plane %i at Z = %g lies at the mirror image of seam %i (Z = %g) in the ground "
                            "surface, which is not allowed when surface effects are included - RI9g\n",
                            p, z, s, m.m_seamZ[s]),
                     9);
        }
    }
}

// Line 9, when off-seam planes are asked for: plane 1's elevation is value
// 6, planes 2, 3, ... follow as values 7, 8, ...
void ReadOffSeamLine(InputLines& in, CModelDat& m)
{
    const int P = m.m_numOffSeamPlanes;
    if (P <= 0) return;
    in.Next("the Off-Seam Grid line (line 9)", "RI9a", 9);
    StrictLine l = in.Strict("the Off-Seam Grid line", 9);
    l.Int(0, "m_offSeamNumBlocks", m.m_offSeamNumBlocks) && l.Real(1, "m_offSeamBlockWidth", m.m_offSeamBlockWidth) &&
        l.Int(2, "m_offSeamNumX", m.m_offSeamNumX) && l.Int(3, "m_offSeamNumY", m.m_offSeamNumY) &&
        l.Real(4, "m_offSeamX", m.m_offSeamX) && l.Real(5, "m_offSeamY", m.m_offSeamY);
    Check(l);
    const long long blocks = static_cast<long long>(m.m_offSeamNumX) * m.m_offSeamNumY;
    if (blocks != m.m_offSeamNumBlocks) Fail("Inconsistent Data in the Offseam Input Line - RI9b\n", 9);
    if (m.m_offSeamNumX < 0 || m.m_offSeamNumY < 0)
        Fail("The numbers of off-seam blocks along X and Y must not be negative - RI9c\n", 9);
    int given = 0;
    while (given < P && !in.Blank(6 + given)) ++given;
    if (given < P)
        Fail(Format("%i off-seam planes were selected but the Off-Seam Grid line gives the elevations of only %i "
                    "(values 6, 7, 8, ... of the line, counted from 0, are the elevations of planes 1, 2, 3, ...) "
                    "- RI9d\n",
                    P, given),
             9);
    if (blocks * P > ElementGrid::kMaxGridElements)
        Fail(Format("The off-seam grid of %i planes of %i x %i blocks is too large: at most %lld blocks in all "
                    "planes together - RI9e\n",
                    P, m.m_offSeamNumX, m.m_offSeamNumY, ElementGrid::kMaxGridElements),
             9);
    l.CheckRange(0, "m_offSeamNumBlocks", m.m_offSeamNumBlocks) &&
        l.CheckRange(1, "m_offSeamBlockWidth", m.m_offSeamBlockWidth) &&
        l.CheckRange(2, "m_offSeamNumX", m.m_offSeamNumX) && l.CheckRange(3, "m_offSeamNumY", m.m_offSeamNumY);
    m.m_offSeamZ.assign(static_cast<std::size_t>(P) + 1, 0.0);
    for (int p = 1; p <= P && l.Ok(); ++p) l.Real(5 + p, "m_offSeamZ", m.m_offSeamZ[static_cast<std::size_t>(p)]);
    l.NoExtra(6 + P);
    Check(l);
    CheckPlaneElevations(m);
}

// Line 10, when the fault is on (note the order: the two last grid lines
// come first).
void ReadFaultLine(InputLines& in, CModelDat& m)
{
    if (m.m_includeFault != 1) return;
    in.Next("the Fault line (line 10)", "RI10a", 10);
    StrictLine l = in.Strict("the Fault line", 10);
    l.Int(0, "m_faultParallelY", m.m_faultParallelY) && l.Int(1, "m_faultXLast", m.m_faultXLast) &&
        l.Int(2, "m_faultYLast", m.m_faultYLast) && l.Int(3, "m_faultXFirst", m.m_faultXFirst) &&
        l.Int(4, "m_faultYFirst", m.m_faultYFirst) && l.NoExtra(5);
    Check(l);
}

// ---- Code blocks ---------------------------------------------------------------------

// A code character that names a material or marks an element: 'A'..'Z',
// 'a'..'z' (materials 0..51), '1' (mined out) and '0' (accepted here, refused
// by the calculations at run time).
bool IsCodeCharacter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '1' || c == '0'; }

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

// Reads the codes of seam s of step n into `seam` (NY rows of NX codes, row
// y = NY first) and notes the materials the seam uses.  `codesRead` counts
// the codes of all steps read so far.
void ReadSeamCodes(InputLines& in, CModelDat& m, int n, int s, std::string& seam, long long& codesRead)
{
    const int NX = m.m_numX, NY = m.m_numY;
    const long long perSeam = static_cast<long long>(NX) * NY;
    const long long allCodes = static_cast<long long>(m.m_numSteps) * m.m_numSeams * perSeam;
    std::size_t i = 0;
    for (int y = NY; y >= 1; --y) {
        for (int x = 1; x <= NX; ++x, ++i) {
            const int c = ReadCodeChar(in.File());
            if (c == EOF)
                Fail(Format("The Input File ended before all material codes were read: step %i, seam %i lacks %lld "
                            "of its %lld codes, and %lld codes are missing in all - RI11b\n",
                            n, s, perSeam - static_cast<long long>(i), perSeam, allCodes - codesRead),
                     11);
            if (!IsCodeCharacter(c))
                Fail(Format("Invalid material code %s at step %i, seam %i, X = %i, Y = %i: a code is a letter A-Z or "
                            "a-z, '1' (mined out) or '0' - RI11d\n",
                            DescribeCharacter(c).c_str(), n, s, x, y),
                     11);
            const int k = MaterialIndexOf(c);
            if (k >= m.m_numMaterials)
                Fail(Format("Material code '%c' at step %i, seam %i, X = %i, Y = %i selects material %i, but the "
                            "input file defines only %i materials - RI11e\n",
                            c, n, s, x, y, k + 1, m.m_numMaterials),
                     11);
            if (k >= 0) m.m_materialsUsed[s] |= std::uint64_t{1} << k;
            seam[i] = static_cast<char>(c);
            ++codesRead;
        }
    }
}

// The codes of every step: into one step code file per step (and m_codes,
// which keeps the last step's codes), or into `codes` when it is given.
void ReadCodeBlocks(InputLines& in, CModelDat& m, const std::string& path, StepCodes* codes)
{
    const int S = m.m_numSeams, NX = m.m_numX, NY = m.m_numY;
    // The codes' grids are sized by the grid line: a grid this computer
    // cannot hold is refused before anything is allocated.
    const auto elements = tavisk::SaturatingProduct({static_cast<std::uint64_t>(NX), static_cast<std::uint64_t>(NY)});
    const std::uint64_t grids = codes != nullptr ? static_cast<std::uint64_t>(m.m_numSteps) * S : std::uint64_t(S);
    const std::string shortfall = tavisk::MemoryShortfall(
        Format("The material codes of the model %s (%i seam(s) of %i x %i elements)", path.c_str(), S, NX, NY),
        tavisk::SaturatingProduct({elements, grids + 1}));
    if (!shortfall.empty()) Fail(shortfall + " - RI11f\n", 11);
    if (codes != nullptr) *codes = StepCodes(m.m_numSteps, S, NX, NY);
    else m.m_codes.Allocate(1, S, 1, NX, 1, NY);
    for (auto& used : m.m_materialsUsed) used = 0;

    const auto nx = static_cast<std::size_t>(NX);
    std::string seam(nx * static_cast<std::size_t>(NY), ' ');
    long long codesRead = 0;
    for (int n = 1; n <= m.m_numSteps; ++n) {
        FilePtr out(nullptr, &std::fclose);
        const std::string name = codes != nullptr ? std::string() : StepCodeFileName(m, n);
        if (codes == nullptr) {
            out = OpenFile(name, "w");
            if (!out) Fail(Format("Could not create the step code file %s for step %i - RI11a\n", name.c_str(), n), 11);
        }
        for (int s = 1; s <= S; ++s) {
            ReadSeamCodes(in, m, n, s, seam, codesRead);
            if (codes != nullptr) {
                codes->Step(n).replace(static_cast<std::size_t>(s - 1) * seam.size(), seam.size(), seam);
                continue;
            }
            char** grid = m.m_codes[s];
            std::string text;
            text.reserve(seam.size() + static_cast<std::size_t>(NY));
            for (int y = NY, row = 0; y >= 1; --y, ++row) {
                for (int x = 1; x <= NX; ++x) grid[x][y] = seam[static_cast<std::size_t>(row) * nx + (x - 1)];
                text.append(seam, static_cast<std::size_t>(row) * nx, nx) += '\n';
            }
            if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size())
                Fail(Format("Error writing the fine mesh codes to %s (step %i, seam %i) - RI11c\n", name.c_str(), n,
                            s),
                     11);
        }
        if (out && !CloseAndCheck(out.release()))
            Fail(Format("Error writing the fine mesh codes to %s (step %i) - RI11c\n", name.c_str(), n), 11);
    }
}

// What a read does after the header lines.
enum class Codes { ToStepCodeFiles, ToMemory, Skipped };

void ReadLines(CModelDat& m, const std::string& path, Codes mode, StepCodes* codes)
{
    FilePtr file = OpenFile(path, "r");
    if (!file) Fail("Error in Opening Input File - RI1a\n", 1);
    InputLines in(file.get());
    ReadTitle(in, m);
    ReadHostLine(in, m, mode == Codes::ToStepCodeFiles);
    ReadMaterialLines(in, m);
    ReadGridLine(in, m);
    ReadSeamLines(in, m);
    ReadControlLine(in, m);
    ReadBoundaryLine(in, m);
    ReadOffSeamLine(in, m);
    ReadFaultLine(in, m);
    // Every file written from here on (and by the echo and the run) must not
    // be the input file itself.
    if (mode == Codes::ToStepCodeFiles) {
        if (const std::string clash = OutputThatIsTheInput(m); !clash.empty())
            Fail(Format("The input file %s would be overwritten by the model's own output file %s: rename the "
                        "input file (the usual extension is .inp) - RI1b\n",
                        m.m_inputPath.c_str(), clash.c_str()),
                 1);
        // The echo and the run write their files in place: never through a
        // link into another file (another model's, a system file).
        for (const std::string& out : ModelOutputPaths(m))
            if (const std::string problem = InPlaceLinkProblem(out); !problem.empty())
                Fail(Format("The model's output file %s %s: remove it, or rename the input file - RI1d\n",
                            out.c_str(), problem.c_str()),
                     1);
    }
    if (mode != Codes::Skipped) ReadCodeBlocks(in, m, path, mode == Codes::ToMemory ? codes : nullptr);
    file.reset();
    // The headers with all options of the new model.
    SetupUnits(m, m, m);
}

// ReadLines, with memory that runs out (the check of the grid's size
// passed, but the computer had less free than it has in all) turned into the
// reader's error naming the file.
void ReadLinesOrOutOfMemory(CModelDat& m, const std::string& path, Codes mode, StepCodes* codes)
{
    try {
        ReadLines(m, path, mode, codes);
    } catch (const std::bad_alloc&) {
        Fail(Format("Not enough memory to read the input file %s (%i seam(s) of %i x %i elements) - RI1e\n",
                    path.c_str(), m.m_numSeams, m.m_numX, m.m_numY),
             1);
    }
}

} // namespace

void ReadInput(CModelDat& model)
{
    // A code grid left by an earlier read that no run consumed goes first;
    // after a failure the model holds none.
    model.m_codes.Release();
    try {
        ReadLinesOrOutOfMemory(model, model.m_inputPath, Codes::ToStepCodeFiles, nullptr);
    } catch (...) {
        model.m_codes.Release();
        throw;
    }
}

void ReadModelFile(CModelDat& model, const std::string& path, StepCodes* codes)
{
    ReadLinesOrOutOfMemory(model, path, codes != nullptr ? Codes::ToMemory : Codes::Skipped, codes);
}

// The topographic input file (.top) and the topographic stress file (.tpo).
//
// The .top file gives the ground-surface elevation of every block of the
// topographic grid; the .tpo file keeps the overburden stress of every seam
// element that the topographic phase derived from it, so that later runs can
// read it instead of calculating again.  Both are plain C-formatted text.
#include "grids/topo_files.h"

#include "core/memory_budget.h"

#include "grids/topo_stress.h"
#include "core/text_file.h"
#include "input/comma_field.h"

#include "input/run_record.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

// A blank line returns true with an empty string, so the end of the file and an empty line stay
// distinguishable here; ReadNonEmptyLine merges the two for callers that accept neither.
bool ReadTextLine(std::FILE* f, std::string& line)
{
    // A .tpo line holds at most ten values of 12 characters: a far longer
    // one (an endless file) is cut, and refused by the checks of its content.
    constexpr std::size_t kMaxLine = 1 << 16;
    line.clear();
    int c = std::getc(f);
    // Tested on the first character only: a last line without a line end is still returned as a
    // line, and the call after it gives false.
    if (c == EOF) return false;
    while (c != EOF && c != '\n' && line.size() < kMaxLine) {
        line.push_back(static_cast<char>(c));
        c = std::getc(f);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

namespace {

// Skips the rest of the current line, its line end included (at most a megabyte).
void SkipLine(std::FILE* f)
{
    // Bounded, so an endless file ends here too (and fails at its values).
    long left = 1L << 20;
    int c = std::getc(f);
    while (c != EOF && c != '\n' && --left > 0) c = std::getc(f);
}

// A line that is missing or holds nothing but its line end.
bool ReadNonEmptyLine(std::FILE* f, std::string& line) { return ReadTextLine(f, line) && !line.empty(); }

std::string Trimmed(const std::string& s)
{
    // The .tpo writer pads the unit label to 25 characters, so "Pa" comes back behind 23 blanks. A
    // string of nothing but blanks gives an empty result, because there is no first character to
    // cut from.
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The value the .tpo file holds for a model value: written with "%12.5g" and
// read back.  Header values are compared after this rounding.
double AsWrittenInTopoFile(double v) { return std::strtod(Format("%12.5g", v).c_str(), nullptr); }

int CountCommas(const std::string& s)
{
    int n = 0;
    for (char c : s)
        if (c == ',') ++n;
    return n;
}

} // namespace

// PrintTopoStress writes this label and TopoStressMismatch compares against it, so changing a
// label makes the .tpo files already on disk unfit as a cache.
const char* TopoStressFileUnit(int unitSystem) { return (unitSystem == 0 || unitSystem == 1) ? "psi" : "Pa"; }

// ---- .top ------------------------------------------------------------------------------

int ReadTopoInputFile(ModelFiles& files, TopoGrid& topo, std::string& message)
{
    files.m_topoInputPath = files.m_folder + files.m_fileTitle + ".top";
    std::FILE* f = std::fopen(files.m_topoInputPath.c_str(), "r");
    if (f == nullptr) {
        message = "Error in Opening Topographic Input File - RTI1a\n";
        return 1;
    }

    // Both grids go before the header is read, because their bounds depend on the counts it gives.
    // The header fields are read straight into topo, so a failed read may leave them partly
    // overwritten.
    topo.m_topoDisp.Release();
    topo.m_topoLoad.Release();

    int unused = 0;
    // The first number is read only to get past it. The "\n" closing the format swallows the line
    // end, so the first SkipLine call below starts on the first description line.
    const int got = std::fscanf(f, "%i,%i, %lf, %i, %i, %lf, %lf, %lf\n", &unused, &topo.m_topoNumValues,
                                &topo.m_topoBlockWidth, &topo.m_topoNumX, &topo.m_topoNumY, &topo.m_topoX,
                                &topo.m_topoY, &topo.m_topoDatum);
    // fscanf returns the number of fields converted, or a negative EOF on an empty file, so this
    // one test covers both.
    if (got < 8) {
        std::fclose(f);
        message = "Error Reading the Topographic Header Line - RTI2a\n";
        return 2;
    }

    // Two description lines; skipped whole, whatever their length.
    SkipLine(f);
    SkipLine(f);

    // A grid without blocks has nothing to load; it is as inconsistent as a
    // block count that does not match the grid.
    // The product in 64 bits: two large counts must not wrap round to the
    // block count.
    if (static_cast<long long>(topo.m_topoNumX) * topo.m_topoNumY != topo.m_topoNumValues || topo.m_topoNumX < 1 ||
        topo.m_topoNumY < 1) {
        std::fclose(f);
        message = "Inconsistent Data in the Topographic Header Line - RTI2b\n";
        return 3;
    }
    // The grid's size comes from the file: checked before it is allocated.
    const auto cells = tavisk::SaturatingProduct(
        {static_cast<std::uint64_t>(topo.m_topoNumX) + 2, static_cast<std::uint64_t>(topo.m_topoNumY) + 2,
         2 * sizeof(double)});
    // The two extra blocks each way are the border of m_topoDisp, and the factor 2 counts both
    // grids at that larger size. For 100 x 50 blocks this asks for 102 * 52 * 16 = 84864 bytes,
    // slightly above the 82432 needed. The casts to unsigned rely on the check above, which has
    // already refused counts below 1.
    if (const std::string shortfall = tavisk::MemoryShortfall(
            Format("The topographic grid of %s (%i x %i blocks)", files.m_topoInputPath.c_str(), topo.m_topoNumX,
                   topo.m_topoNumY),
            cells);
        !shortfall.empty()) {
        std::fclose(f);
        message = shortfall + " - RTI2c\n";
        return 3;
    }

    // The displacement grid has a border of one block on every side (indices 0 to N + 1), the load
    // grid only the blocks themselves. The values of the file go into the load grid; nothing is
    // read into the displacement grid here.
    topo.m_topoDisp.Allocate(0, topo.m_topoNumX + 1, 0, topo.m_topoNumY + 1);
    topo.m_topoLoad.Allocate(1, topo.m_topoNumX, 1, topo.m_topoNumY);
    double** T = topo.m_topoLoad;
    // Y runs fastest in the file: with 3 blocks along Y, the fourth value belongs to block 2, 1.
    for (int i = 1; i <= topo.m_topoNumX; ++i) {
        for (int j = 1; j <= topo.m_topoNumY; ++j) {
            // At most 12 characters are taken for a value, so a number in the file must not be
            // longer. The "\n" skips any white space, so it does not matter how the values are
            // spread over lines.
            if (std::fscanf(f, "%12lf\n", &T[i][j]) != 1) {
                std::fclose(f);
                message = "Error reading the Topographic Grid Stress - RTI3\n";
                return 3;
            }
            // A "nan" or "inf" converts, and would poison every stress and
            // the cache that later runs read.
            if (!std::isfinite(T[i][j])) {
                std::fclose(f);
                message = Format("The topographic input file %s holds a value that is not a finite number (%g) for "
                                 "block %i, %i - RTI3b\n",
                                 files.m_topoInputPath.c_str(), T[i][j], i, j);
                return 3;
            }
        }
    }
    std::fclose(f);
    return 0;
}

// Adds only the display of the failure text. A caller that puts the text in its own error calls
// ReadTopoInputFile instead, or the user would see it twice.
int ReadTopoInput(ModelFiles& files, TopoGrid& topo, Notices& notices)
{
    std::string message;
    const int result = ReadTopoInputFile(files, topo, message);
    if (result != 0) notices.MessageBox(message);
    return result;
}

void PrintTopoInput(const TopoGrid& topo, std::FILE* report)
{
    std::fprintf(report, "  TOPOGRAPHIC GRID DETAILS\n\n");
    std::fprintf(report, "  X COORDINATE OF TOPOGRAPHIC GRID ORIGIN    -- %f\n", topo.m_topoX);
    std::fprintf(report, "  Y COORDINATE OF TOPOGRAPHIC GRID ORIGIN    -- %f\n", topo.m_topoY);
    std::fprintf(report, "  Z DATUM OF TOPOGRAPHIC GRID                -- %f\n", topo.m_topoDatum);
    std::fprintf(report, "  DISTANCE ABOVE SEAM 1 OF TOPOGRAPHIC DATUM -- %f\n", topo.m_topoDatum);
    std::fprintf(report, "  WIDTH OF TOPOGRAPHIC BLOCKS                -- %f\n", topo.m_topoBlockWidth);
    std::fprintf(report, "  NO. OF TOPOGRAPHIC BLOCKS ALONG X AXIS     -- %i\n", topo.m_topoNumX);
    std::fprintf(report, "  NO. OF TOPOGRAPHIC BLOCKS ALONG Y AXIS     -- %i\n", topo.m_topoNumY);
    std::fprintf(report, "\n");
}

// ---- .tpo ------------------------------------------------------------------------------

int PrintTopoStress(CModelDat& m)
{
    // The order of the steps protects the cache: the old key goes first, every stress is checked
    // before the file is opened for writing, and the new key follows only after the .tpo has been
    // closed without error. Returns 0 when both files are written, 1 when the .tpo cannot be
    // opened, 2 when writing it fails and 3 when only the key fails.
    m.m_topoStressPath = m.m_folder + m.m_fileTitle + ".tpo";
    // A stale key must never vouch for the file being replaced.
    std::remove(TopoCacheKeyPath(m).c_str());
    for (int s = 1; s <= m.m_numSeams; ++s) {
        for (int i = 1; i <= m.m_numX; ++i) {
            for (int j = 1; j <= m.m_numY; ++j) {
                // One bad value in any seam removes the earlier .tpo as well, so no later run can
                // pick up results that do not belong to this model.
                if (std::isfinite(m.m_overburdenGrid[s][i][j])) continue;
                std::remove(m.m_topoStressPath.c_str());
                throw FatalError(Format("The topographic overburden stress of seam %i at element X = %i, Y = %i is "
                                        "not a finite number (%g); nothing was cached and the run was stopped - "
                                        "PTS3\n",
                                        s, i, j, m.m_overburdenGrid[s][i][j]),
                                 1);
            }
        }
    }
    std::FILE* f = std::fopen(m.m_topoStressPath.c_str(), "w");
    if (f == nullptr) {
        m.ShowMessage("Error in Opening the Topographic Stress Output File - PTS1\n");
        return 1;
    }
    const int S = m.m_numSeams;
    const char* unit = TopoStressFileUnit(m.m_unitSystem);

    // The same eight fields, in the same order, are read back by ReadTopoStress and
    // TopoStressMismatch. Neither of them looks at the leading 1. Seam 1 must exist, as its origin
    // is written here.
    std::fprintf(f, "%3i, %7i, %12.5g, %3i, %3i, %12.5g, %12.5g, %12.5g\n", 1, m.m_numX * m.m_numY, m.m_elementWidth,
                 m.m_numX, m.m_numY, m.m_seamX[1], m.m_seamY[1], m.m_seamZ[1]);

    // The seam count and its comma come first on this line and the next, so the readers find the
    // count in field 0 and the label of seam 1 in field 1.
    m.m_topoHeader = Format("%3i,", S) + "Overburden Stress Seam #1";
    for (int s = 2; s <= S; ++s) m.m_topoHeader += ",Overburden Stress Seam #" + Format("%i", s);
    m.m_topoHeader += "\n";
    std::fputs(m.m_topoHeader.c_str(), f);

    m.m_topoUnitsHeader = Format("%3i,", S) + Format("%25s", unit);
    for (int s = 2; s <= S; ++s) m.m_topoUnitsHeader += Format(",%25s", unit);
    m.m_topoUnitsHeader += "\n";
    std::fputs(m.m_topoUnitsHeader.c_str(), f);

    double*** ob = m.m_overburdenGrid;
    for (int i = 1; i <= m.m_numX; ++i) {
        for (int j = 1; j <= m.m_numY; ++j) {
            // One line per element, Y fastest, with the seams side by side: 3 seams give 3 values
            // and 2 commas. Only five significant digits are kept, so a stress of 1234.567 comes
            // back as 1234.6 and a run from the cache starts from slightly rounded stresses.
            std::fprintf(f, "%12.5g", ob[1][i][j]);
            for (int k = 2; k <= S; ++k) std::fprintf(f, ",%12.5g", ob[k][i][j]);
            std::fprintf(f, "\n");
        }
    }

    // A cache cut short would be read by the next run as if it were whole
    // (with the missing cells at zero); better to leave none at all.
    if (!CloseAndCheck(f)) {
        std::remove(m.m_topoStressPath.c_str());
        m.ShowMessage("Error in Writing the Topographic Stress Output File " + m.m_topoStressPath +
                    "; the incomplete file was removed - PTS2\n");
        return 2;
    }
    // The key last: only a whole .tpo gets one.
    const std::string keyPath = TopoCacheKeyPath(m);
    std::FILE* key = std::fopen(keyPath.c_str(), "w");
    const std::string text = TopoCacheKey(m);
    bool keyWritten = key != nullptr;
    if (keyWritten) {
        keyWritten = std::fputs(text.c_str(), key) >= 0;
        // CloseAndCheck stands on the left so that it runs even when fputs failed; the other way
        // round, && would skip it and leave the file open.
        keyWritten = CloseAndCheck(key) && keyWritten;
    }
    // The .tpo itself stays, complete but without a key, and the result 3 tells this case from a
    // failed .tpo.
    if (!keyWritten) {
        std::remove(keyPath.c_str());
        m.ShowMessage("Could not write the topographic cache key " + keyPath +
                    "; the next run calculates the topographic stresses again - PTS4\n");
        return 3;
    }
    return 0;
}

// Fills the overburden grid of every seam from the .tpo and returns 0, or a code of its own for
// each check that failed, after showing the message. It compares only the element counts and the
// number of seams with the model; width, origin and unit are left to TopoStressMismatch.
int ReadTopoStress(ModelFiles& files, const ElementGrid& grid, const SeamSet& seams, TopoGrid& topo, RunGrids& grids,
                   Notices& notices)
{
    // Cells a failed read does not reach hold zero, not values of earlier work.
    for (int s = 1; s <= seams.m_numSeams; ++s) grids.m_overburdenGrid.FillPlane(s, 0.0);

    files.m_topoStressPath = files.m_folder + files.m_fileTitle + ".tpo";
    std::FILE* f = std::fopen(files.m_topoStressPath.c_str(), "r");
    if (f == nullptr) {
        notices.MessageBox("Error in Opening Topographic Stress File - RTS1a\n");
        return 1;
    }
    // For failures after the file is open: closes it, shows the text and passes the code through,
    // so each check can leave in one return statement.
    auto fail = [&](const char* text, int code) {
        std::fclose(f);
        notices.MessageBox(text);
        return code;
    };

    std::string line;
    if (!ReadNonEmptyLine(f, line)) return fail("Read an empty line in the Topographic Stress File - RTS2a\n", 2);
    // Fields the line does not give read as 0 (and so are refused below).
    int unused = 0;
    // These only take up the places of the width and the origin in the format; their values are
    // not used.
    float r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    // ReadTopoInputFile fills these same fields from the .top file. After this call they hold the
    // counts of the .tpo header, which are elements and no longer topographic blocks.
    topo.m_topoNumValues = 0;
    topo.m_topoNumX = 0;
    topo.m_topoNumY = 0;
    std::sscanf(line.c_str(), "%i, %i, %f, %i, %i, %f, %f, %f", &unused, &topo.m_topoNumValues, &r1, &topo.m_topoNumX,
                &topo.m_topoNumY, &r2, &r3, &r4);
    if (topo.m_topoNumX * topo.m_topoNumY != topo.m_topoNumValues)
        return fail("Inconsistent Data in the Topographic Stress Header Line - RTS2b\n", 3);
    // Also catches a header without readable counts: 0 * 0 equals 0 and passes the test above, but
    // does not match a model that has elements.
    if (topo.m_topoNumX != grid.m_numX || topo.m_topoNumY != grid.m_numY)
        return fail("Incorrect Data Amount in the Topographic Stress File - RTS2c\n", 4);

    if (!ReadNonEmptyLine(f, line)) return fail("Read an empty line in the Topographic Stress File - RTS3a\n", 5);
    if (FieldInt(line, 0) != seams.m_numSeams)
        return fail("Incorrect Number of Seams in the Topographic Stress File - RTS3b\n", 6);

    // The result is not tested: if the file ends here, the first stress line is missing too and
    // the read stops with RTS4a.
    ReadTextLine(f, line); // the unit line

    double*** ob = grids.m_overburdenGrid;
    for (int i = 1; i <= topo.m_topoNumX; ++i) {
        for (int j = 1; j <= topo.m_topoNumY; ++j) {
            if (!ReadNonEmptyLine(f, line))
                return fail("Read an empty line in the Topographic Stress File - RTS4a", 8);
            for (int k = 1; k <= seams.m_numSeams; ++k) {
                double v = 0;
                // Seams count from 1 and fields from 0, so seam k stands in field k - 1.
                if (!ParseStrictReal(CommaField(line, k - 1), v)) {
                    std::fclose(f);
                    notices.MessageBox(Format("The topographic stress file %s holds \"%s\" for seam %i at element "
                                              "X = %i, Y = %i, which is not a finite number - RTS4b\n",
                                              files.m_topoStressPath.c_str(),
                                              CommaField(line, k - 1).substr(0, 40).c_str(), k, i, j));
                    return 9;
                }
                // Going through float rounds to single precision, so 1234.1 is stored as
                // 1234.0999755859375. The five digits of the file survive this.
                ob[k][i][j] = static_cast<double>(static_cast<float>(v));
            }
        }
    }
    std::fclose(f);
    return 0;
}

// Follows the file line by line and returns the first difference as the end of a sentence for the
// user. It reads `f` forward and leaves it open, so the caller closes it, and must rewind it to
// read it again. The stress values are not parsed here, only their lines and commas counted.
std::string TopoStressMismatch(const ElementGrid& grid, const SeamSet& seams, const ResultUnits& units,
                               std::FILE* f)
{
    std::string line;
    if (!ReadNonEmptyLine(f, line)) return "its first line is empty";

    int one = 0, numValues = 0, nx = 0, ny = 0;
    double width = 0, x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str(), "%i, %i, %lf, %i, %i, %lf, %lf, %lf", &one, &numValues, &width, &nx, &ny, &x, &y,
                    &z) != 8)
        return "its first line is not a topographic stress header";
    if (nx != grid.m_numX || ny != grid.m_numY || numValues != grid.m_numX * grid.m_numY)
        return Format("its grid is %i by %i elements (%i in all), the model's %i by %i", nx, ny, numValues, grid.m_numX,
                      grid.m_numY);
    // Exact comparison works because both sides went through the same rounding: a width of
    // 10.123456 is in the file as 10.123 and is rounded to 10.123 here too. A change too small to
    // show in five digits passes, but alters the cache key, which holds 17.
    if (width != AsWrittenInTopoFile(grid.m_elementWidth))
        return Format("its element width is %.5g, the model's %.5g", width, grid.m_elementWidth);
    if (x != AsWrittenInTopoFile(seams.m_seamX[1]) || y != AsWrittenInTopoFile(seams.m_seamY[1]) ||
        z != AsWrittenInTopoFile(seams.m_seamZ[1]))
        return Format("its seam 1 lies at X, Y, Z = %.5g, %.5g, %.5g, the model's at %.5g, %.5g, %.5g", x, y, z,
                      seams.m_seamX[1], seams.m_seamY[1], seams.m_seamZ[1]);

    if (!ReadNonEmptyLine(f, line)) return "its seam line is empty";
    const int fileSeams = FieldInt(line, 0);
    if (fileSeams != seams.m_numSeams)
        return Format("it holds %i seams, the model %i", fileSeams, seams.m_numSeams);

    if (!ReadNonEmptyLine(f, line)) return "its unit line is empty";
    const std::string unit = Trimmed(CommaField(line, 1));
    const char* modelUnit = TopoStressFileUnit(units.m_unitSystem);
    if (unit != modelUnit) return Format("its stresses are in %s, the model's in %s", unit.c_str(), modelUnit);

    const int expected = grid.m_numX * grid.m_numY;
    for (int n = 0; n < expected; ++n) {
        // A line for S seams needs at least S - 1 commas. When line n fails, counted from 0,
        // exactly n lines before it were whole, which is the number reported. Lines after the
        // expected last one are not looked at.
        if (!ReadNonEmptyLine(f, line) || CountCommas(line) < seams.m_numSeams - 1)
            return Format("it holds only %i of its %i stress lines", n, expected);
    }
    return {};
}

// ---- The cache key ------------------------------------------------------------------------

std::string TopoCacheKeyPath(const ModelFiles& files) { return files.m_folder + files.m_fileTitle + ".tpo.key"; }

// The stored text is compared line by line with a fresh one, so changing a label, the order or a
// number format makes every existing key mismatch. 17 significant digits tell any two different
// doubles apart. A new model value that influences the stresses needs a line here, or old caches
// would still be accepted after it changes.
std::string TopoCacheKey(const CModelDat& m)
{
    std::string key = "Tavisk topographic cache key 1\n";
    // TopoCacheKeyMismatch recognises this line by its "top = " prefix, so the two must change
    // together.
    key += "top = " + FileHash(m.m_folder + m.m_fileTitle + ".top") + "\n";
    key += Format("grid = %i x %i elements of %.17g\n", m.m_numX, m.m_numY, m.m_elementWidth);
    // The count precedes the seam lines, so an added seam is reported as a different number of
    // seams and not as a shifted line.
    key += Format("seams = %i\n", m.m_numSeams);
    for (int s = 1; s <= m.m_numSeams; ++s)
        key += Format("seam %i = %.17g, %.17g, %.17g\n", s, m.m_seamX[s], m.m_seamY[s], m.m_seamZ[s]);
    key += Format("stress gradient = %.17g\n", m.m_stressGradient);
    key += Format("rock mass = %.17g, %.17g, %.17g\n", m.m_poissonsRatio, m.m_elasticModulus, m.m_layerThickness);
    key += Format("sor = %.17g, %.17g, %i\n", m.m_relaxFactor, m.m_convergence, m.m_maxIterations);
    key += Format("unit system = %i\n", m.m_unitSystem);
    return key;
}

namespace {

// A final line end adds no empty line: "a\nb" and "a\nb\n" both give two lines. Empty lines in
// between are kept, so the line positions stay comparable.
std::vector<std::string> KeyLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

} // namespace

std::string TopoCacheKeyMismatch(const std::string& stored, const std::string& current, bool ignoreTop)
{
    const std::vector<std::string> a = KeyLines(stored), b = KeyLines(current);
    // Runs to the longer of the two texts, so a key that was cut short differs at its first absent
    // line, which is shown as "(nothing)".
    for (std::size_t n = 0; n < std::max(a.size(), b.size()); ++n) {
        const std::string x = n < a.size() ? a[n] : "(nothing)";
        const std::string y = n < b.size() ? b[n] : "(nothing)";
        // rfind with position 0 tests for a prefix. The .top line is passed over only when both
        // texts have it at the same position.
        if (x == y || (ignoreTop && x.rfind("top = ", 0) == 0 && y.rfind("top = ", 0) == 0)) continue;
        // Two hashes would tell the user nothing, so this line gets a plain sentence. Others are
        // quoted in full, for example "stress gradient = 1.1000000000000001" against "stress
        // gradient = 1.2".
        if (x.rfind("top = ", 0) == 0) return "the topographic input file changed";
        return "it was calculated with " + x + ", the model now has " + y;
    }
    return {};
}

bool ReadTopoCacheKey(const std::string& path, std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    char buffer[8192];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    // The end-of-file flag is set only when fread tries to go past the end, so a file that fills
    // the buffer exactly counts as too long and the largest key accepted has 8191 bytes. On
    // failure `text` keeps what it held.
    const bool whole = std::feof(f) != 0 && std::ferror(f) == 0;
    std::fclose(f);
    if (!whole) return false;
    text.assign(buffer, n);
    return true;
}

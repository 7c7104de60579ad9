// The model builder: a description (TOML) made into the data of an input file.
//
// BuildModel reads the description, places the grid, rasterises every step's
// changes onto every seam (an element takes a change when its centre lies
// inside the change's region; see geometry.h), applies the zone rules after
// each step, and collects the warnings and the summary.  Steps are
// cumulative: the codes of step n are those of step n - 1 with step n's
// changes on top; zone rules are applied to each step's result afresh (they
// never feed the next step), so a rib ring follows the openings as they grow.
//
// FillModel puts everything but the codes into a CModelDat, as ReadInput
// would have left it; the codes of every step and seam stay in BuiltModel.
#pragma once

#include "build/description.h"

#include <functional>
#include <string>
#include <vector>

class CModelDat;

namespace tavisk::build {

// The codes of one seam at one step, [1..nx][1..ny] as characters 'A'..'Z',
// 'a'..'z' (materials 1..52) and '1' (mined out).
class CodeGrid {
public:
    CodeGrid() = default;
    CodeGrid(int nx, int ny, char fill) : m_nx(nx), m_ny(ny), m_codes(static_cast<std::size_t>(nx) * ny, fill) {}
    int NX() const { return m_nx; }
    int NY() const { return m_ny; }
    char& At(int x, int y) { return m_codes[Index(x, y)]; }
    char At(int x, int y) const { return m_codes[Index(x, y)]; }
    bool operator==(const CodeGrid&) const = default;
    // Row y = NY first, one line of NX codes per row (the step code file's layout).
    std::string Text() const;

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(x - 1) * m_ny + (y - 1); }
    int m_nx = 0, m_ny = 0;
    std::vector<char> m_codes;
};

char CodeOf(int material); // kMined -> '1', k -> 'A' + k or 'a' + k - 26
int MaterialOfCode(char code); // the inverse

struct BuiltModel {
    Description description;
    int numX = 0, numY = 0;
    double x0 = 0, y0 = 0; // south-west corner of the model grid (file units)
    std::vector<std::vector<CodeGrid>> codes; // [step 0..N-1][seam 0..S-1]
    std::vector<std::string> warnings;
    std::string summary;

    // Centre of element (x, y) of seam s (1-based) in model coordinates.
    Point Centre(int s, int x, int y) const;
};

// Throws FatalError (tags MB1 to MB3) for a description that cannot be built.
// `progress`, when given, is told what a long build is doing ("step 3 of
// 40"): from the first step that ends a second or more after the start, then
// at most once a second.
using BuildProgress = std::function<void(const std::string& line)>;
BuiltModel BuildModel(const std::string& descriptionPath, const BuildProgress& progress = {});
// The same for a description made in code (as ReadDescription would have
// left it: values in file units, names resolved to indices, checked).
BuiltModel BuildModel(Description description, const BuildProgress& progress = {});

// The input-file data of a built model (title, rock mass, materials, grid,
// seams, control, options, boundaries, off-seam planes, fault) and its unit
// labels; the code grid is left alone.
void FillModel(const BuiltModel& built, CModelDat& model);

// Values in the description's units, for the summary.
double ToUserLength(const Description& d, double fileLength);
double ToUserStress(const Description& d, double fileStress);

} // namespace tavisk::build

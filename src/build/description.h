// The model description after reading: everything the builder needs, already
// converted to the units the input file holds (unit systems 0 and 1: inches
// and psi; 2 and 3: metres and pascals).
//
// ReadDescription (read_description.cpp) fills it from a TOML file and throws
// FatalError "FILE:LINE:COL: key K: message - MB1" for anything it cannot
// accept; every value here has passed those checks.
#pragma once

#include "build/field_data.h"
#include "build/geometry.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::build {

// Where a value came from, for messages: "file:line:col: key k".
struct Where {
    std::string file;
    int line = 0, column = 0;
    std::string key;
    std::string Text() const;
};

// The units a description is written in and the input file's unit system.
struct UnitChoice {
    std::string length = "ft"; // "in", "ft" or "m"
    std::string stress = "psi"; // "psi", "kPa", "MPa" or "Pa"
    int unitSystem = 1;
    double lengthToFile = 12;  // description length * this = file length
    double stressToFile = 1;   // description stress * this = file stress
};

// A material law named in words (from the engine's law table), with the
// keys of its five input values in file order ("" where the law has no such
// value) and what kind each is.
enum class ValueKind { none, stress, ratio };
struct LawInfo {
    int type = 0;             // the input file's material type 1..6
    std::string words;        // "strain softening coal", ...
    std::array<std::string, 5> values;
    std::array<ValueKind, 5> kinds{};
    bool gob = false;         // a caved material: counts as an opening for zone rules
};
const std::vector<LawInfo>& Laws();
const LawInfo* FindLaw(const std::string& name);
const LawInfo& LawOfType(int type);

struct Material {
    std::string name;
    int type = 0;
    std::array<double, 5> values{};
    Where where;
};

// What a change makes of the elements it covers.
inline constexpr int kMined = -1; // otherwise a material index 0..51

// A drawn pillar of an entries generator, for the drawn-versus-rasterised
// comparison: its centre and size along the entries (length) and across them
// (width), and the direction of the entries.
struct DrawnPillar {
    Point centre;
    double length = 0, width = 0;
    double angleDeg = 0;
};

// One change of one step: a region and what its elements become.  A longwall
// generator gives two parts (the open face strip, the gob behind it).
struct ChangePart {
    RegionPtr region;
    int target = kMined;
};
struct Change {
    Where where;
    std::string name;             // a named area or panel, for the summary ("" when unnamed)
    std::vector<int> seams;       // seam indices 1..S it applies to
    std::vector<ChangePart> parts;
    // The area of the extraction ratio: the change's `area` key, else a
    // generator's area, the bounding rectangle of buffered lines, or the
    // union of the parts.
    RegionPtr area;
    std::vector<DrawnPillar> pillars;
    std::vector<Ring> centreLines;  // entries drawn as centre lines (layers), for their rasterised widths
    double entryWidth = 0, crosscutWidth = 0; // drawn widths of a generator (0: not known)
};

struct Step {
    std::string name;
    Where where;
    std::vector<Change> changes;
    std::vector<std::string> tags; // loading stage from a schedule ("development", "headgate", ...)
};

// Zone rule: coal of material `coal` within rings of an opening becomes the
// ring materials, the rest `core` (when given).
struct ZoneRule {
    Where where;
    std::vector<int> seams;
    int coal = 0;
    std::vector<int> rings;  // ring 1 (touching an opening), 2, ...
    int core = -1;           // -1: coal beyond the rings keeps its material
    int corner = -1;         // ring-1 element with openings on an X side and a Y side
    // Field-data coal: the diagonal element of ring i (ring i - 1 on an X
    // side and a Y side), [0] the corner; empty: ring i's own material.
    std::vector<int> diagonals;
    bool eightNeighbours = true;
    bool minedIsOpening = true, gobIsOpening = true;
};

struct Seam {
    std::string name;
    Where where;
    double z = 0, thickness = 0;
    double originX = 0, originY = 0;
    int fill = 0;
    // Varying seam height from a raster (empty: the seam is `thickness` high
    // everywhere).  Heights in file units; classes by their upper edges
    // (`heightEdges`, ascending) or by a width, else a default count.
    std::string heightGrid;
    Where heightWhere;
    std::vector<double> heightEdges;
    double heightClassWidth = 0;
};

struct OffSeamPlanes {
    std::vector<double> elevations; // Z of every plane
    double block = 0;
    int numX = 0, numY = 0;
    double x = 0, y = 0;
};

struct FaultDef {
    Where where;
    Point from, to;
};

struct TopographyDef {
    Where where;
    std::string dem;       // raster path (resolved against the description's folder)
    double block = 0;      // block width (file units)
    int numX = 0, numY = 0;
    double x = 0, y = 0;   // origin of the block grid
    double datum = 0;      // elevation of the datum
    double demToFile = 1;  // DEM elevation * this = file length
    // Seam 1's elevation (in the DEM's unit and datum), resolved like `dem`;
    // when given, each block's height above seam 1 is the local cover
    // (surface - seam) instead of the DEM height plus seam 1's nominal depth.
    std::string seamElevation;
};

struct Description {
    std::string path, folder; // the description file and its folder (ending in '/' or empty)
    std::string title;
    UnitChoice units;
    // Rock mass (file units).
    double poissonsRatio = 0, modulus = 0, layerThickness = 0, stressGradient = 0;
    std::vector<Material> materials;
    // Grid.
    double element = 0;
    bool fit = false;
    double margin = 0;
    double x0 = 0, y0 = 0;
    int numX = 0, numY = 0;
    Where gridWhere;
    std::array<bool, 4> symmetry{}; // north, east, south, west
    std::vector<Seam> seams;
    // Solver.
    double relaxation = 1.5, convergence = 1e-5;
    int maxIterations = 5000;
    // Options.
    bool surfaceEffects = false, safetyFactors = false, energy = false, remoteStrains = false, roofStresses = false;
    std::optional<OffSeamPlanes> offSeam;
    std::optional<FaultDef> fault;
    std::optional<TopographyDef> topography;
    std::vector<Step> steps;
    std::vector<ZoneRule> zones;
    // What the builder derived from field data ([[coal]], [[gob]]), one line
    // each, for the summary.
    std::vector<std::string> fieldNotes;
    bool fieldData = false;
    // Warn when the solid coal between the workings and a grid edge is
    // narrower than the abutment extent: on for field data, or by option.
    bool abutmentCheck = false;
    // The field data of each [[coal]] by its core material, so height
    // classes can regrade it.
    struct FieldCoal {
        int core = 0;
        CoalFieldData data;
    };
    std::vector<FieldCoal> fieldCoals;
    // Summary lines of the seam-height classes.
    std::vector<std::string> heightNotes;
};

// Reads and checks a description; throws FatalError (tag MB1 for the
// description, MB2 for a plan file) naming the file, line and key.
Description ReadDescription(const std::string& path);
// The same for a description held as text; `path` names it in messages and
// its folder is where relative plan paths are found (the file need not exist).
Description ReadDescriptionText(const std::string& text, const std::string& path);

} // namespace tavisk::build

// The columns of the result files: one table, one entry per column.
//
// A seam's result file (.f1, .f2, ...) carries the three base columns and the
// columns of the options that are on, in the order of kResultColumns; an
// off-seam file (.of1, ...) carries the five columns of kOffSeamColumns.  An
// entry says everything the program does with a column: its name in the
// header line, its short name for `--column`, its unit kind (which unit label
// and factor it is written with), the option that puts it in the file, and
// the run grid that holds it.  The run grids are allocated and released, the
// header lines built, the element lines written, and the files read back by
// going over these tables, so a new column is one entry here and the kernel
// that fills its grid.
//
// Groups: the columns of one option form a group; on an element line a group
// starts with "," and its columns are joined by ", " (the base group has no
// leading comma).  A group starts wherever the option changes along the table.
#pragma once

#include "core/model_dat.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// How a column's values are scaled and labelled on output.
enum class UnitKind {
    Length,       // x m_lengthFactor, labelled m_lengthUnit
    Stress,       // x m_stressFactor, labelled m_stressUnit
    Energy,       // x m_energyFactor, labelled m_energyUnit
    Strain,       // unscaled, fixed label
    Slope,        // unscaled, fixed label
    SafetyFactor, // unscaled, fixed label
};

// What puts a column into the result files.
enum class ColumnOption {
    Always,
    SurfaceEffects, // m_surfaceEffects is 1
    MultipleSeams,  // two seams or more
    SafetyFactors,  // m_calcSafetyFactors is 1
    RemoteStrains,  // m_calcRemoteStrains is 1
    Energy,         // m_calcEnergy is 1
    RoofStress,     // m_calcRoofStress is 1
};

struct ResultColumn {
    const char* name;      // in the header line (padded there to 25 characters)
    const char* shortName; // for --column: lower case, words joined by '-'
    const char* alias;     // another short name, or nullptr
    UnitKind unit;
    // The units-line text of an unscaled column (left-aligned in 25
    // characters); nullptr for a scaled one, whose unit label is right-aligned.
    const char* fixedUnit;
    ColumnOption option;
    DCube RunGrids::*grid; // [1..S][1..NX][1..NY]
    // The convergence grid carries the ghost border [0..NX+1][0..NY+1].
    bool ghostBorder;
    // The grid exists in every run, whatever the option: the seam solver
    // reads the surface-effect and interseam stresses as loads (zero when
    // their phase is off).
    bool alwaysHeld;
};

struct OffSeamColumn {
    const char* name;      // in the header line
    UnitKind unit;         // Length or an unscaled kind
    const char* fixedUnit; // units-line text of an unscaled column
    DCube RunGrids::*grid; // [1..P][1..ONX][1..ONY]
};

std::span<const ResultColumn> ResultColumns();
std::span<const OffSeamColumn> OffSeamColumns();

// Whether the option of `column` is on for a model of `numSeams` seams.
bool ColumnPresent(const ResultColumn& column, const ModelOptions& options, int numSeams);
// Whether the run grid of `column` is allocated for such a model.
bool ColumnHeld(const ResultColumn& column, const ModelOptions& options, int numSeams);
// The columns of a seam's result file, in file order.
std::vector<const ResultColumn*> PresentColumns(const ModelOptions& options, int numSeams);
// Whether column k of `columns` (the present ones, in order) opens a group.
bool StartsGroup(const std::vector<const ResultColumn*>& columns, std::size_t k);

// The factor a value of this kind is multiplied by on output (1 for the
// unscaled kinds) and the label of a scaled kind ("" for the others).
double UnitFactor(UnitKind kind, const ResultUnits& units);
const std::string& UnitLabel(UnitKind kind, const ResultUnits& units);

// The column named `name` in a result file's header (blanks around it are
// ignored); nullptr for a name that is not in the table.
const ResultColumn* FindResultColumn(std::string_view name);
// The column whose short name or alias is `shortName`; nullptr otherwise.
const ResultColumn* FindColumnByShortName(std::string_view shortName);

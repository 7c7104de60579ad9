// ModelResults: the results of a finished run, found from the model's input
// file, and the plan-view data of one map.
//
// The input file's head gives the title, the unit system, the number of
// seams and the seams' elevations; the result files give the grid, the
// steps and the values; the step code files give the mined-out elements.
// Every failure throws FatalError (status 1) with a text for the user.
// When the input file cannot be read, the results are still usable: the title
// is the file title, the seams are the result files found next to it, the
// elevations are 0, and a note says so.
#pragma once

#include "results/model_files.h"
#include "results/result_file.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where a seam's grid lies: the south-west corner of element (1, 1), the
// seam's elevation and the element width.
struct GridPlacement {
    double originX = 0, originY = 0, z = 0;
    double width = 0;
};

// Everything a map of one column of one seam at one step needs.
struct MapData {
    std::string modelTitle; // title line of the input file (or the file title)
    std::string lengthUnit; // unit of the coordinates ("in", "m"), "" when unknown
    int seam = 0;
    int step = 0;
    int plane = 0;      // an off-seam plane (its own block grid) instead of a seam
    double planeZ = 0;  // the plane's elevation
    std::string column; // column name
    std::string unit;   // the column's unit as shown (see display_units.h)
    // A change from step `baseStep` to `step`: a scale centred on 0.
    bool difference = false;
    int baseStep = 0;
    bool safetyFactor = false;

    int nx = 0, ny = 0;
    // In the user's length unit (lengthUnit): feet for a model in inches
    // whose result files hold feet.
    double originX = 0, originY = 0; // south-west corner of element (1, 1)
    double width = 0;                // element width

    // Entry (y - 1) * nx + (x - 1).
    std::vector<double> values;
    // 1 for a mined-out element; empty when the step's codes could not be read
    // (codesNote says why).
    std::vector<unsigned char> mined;
    std::string codesNote;

    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(x - 1);
    }
    double Value(int x, int y) const { return values[Index(x, y)]; }
    bool MinedKnown() const { return !mined.empty(); }
    bool Mined(int x, int y) const { return !mined.empty() && mined[Index(x, y)] != 0; }
};

class ModelResults {
public:
    // Finds the results of the model whose input file is `inputPath`.  Throws
    // FatalError when no result file of it exists.  `completeSteps` (the
    // ResultsTrust's lastStep) limits the result files to the steps that a
    // run which did not end completed; 0 reads every step they promise.
    static ModelResults Open(const std::string& inputPath, int completeSteps = 0);

    const ModelPaths& Paths() const { return m_paths; }
    // The head of the input file, when it could be read.
    const std::optional<ModelInfo>& Info() const { return m_info; }
    // What the reader had to do without (an unreadable input file, a grid that
    // differs from the result files); for the user, one line each.
    const std::vector<std::string>& Notes() const { return m_notes; }

    std::string Title() const;      // the model title, or the file title
    std::string LengthUnit() const; // of the coordinates; "" when unknown
    int Seams() const { return m_numSeams; }
    double SeamZ(int seam) const;

    // Where the grid of a seam lies.  A result file holds the origin and the
    // width to five significant digits only; the input file's values are used
    // when they agree with the result file to those digits, so the
    // coordinates of a model far from its datum keep their precision.
    GridPlacement Placement(int seam, const ResultFile& file) const;

    // Throws unless `seam` is one of 1..Seams().
    void CheckSeam(int seam) const;
    // The result file of a seam, opened and checked at the first call.
    std::shared_ptr<const ResultFile> Seam(int seam) const;
    // The material codes of a step, checked against the result grid.
    StepCodeMap Codes(int step) const;

    // The unit system of the model: from the input file, else guessed from
    // the result files' units; -1 when unknown.
    int UnitSystem() const;
    // The off-seam planes: from the input file, else the .of files found.
    int Planes() const { return m_numPlanes; }
    // Throws unless `plane` is one of 1..Planes().
    void CheckPlane(int plane) const;
    // The off-seam file of a plane (title.of<p>), opened and checked at the first call.
    std::shared_ptr<const ResultFile> Plane(int plane) const;
    // Where a plane's block grid lies (its origin, block width and elevation).
    GridPlacement PlanePlacement(int plane, const ResultFile& file) const;

    // The map of column `column` (from 0) of a seam at a step.  The mined-out
    // elements come from the step's code file; when it cannot be read the
    // map has none and MapData::codesNote says why.
    MapData Map(int seam, int step, int column) const;
    // The same for a step that has already been read; with `base`, the
    // change from that step to `step`; with a plane, `file` is that plane's
    // off-seam file and `seam` is not used.  Coordinates and values are in
    // the user's units (display_units.h).
    MapData Map(const ResultFile& file, const ResultStep& step, int seam, int column,
                const ResultStep* base = nullptr, int plane = 0) const;

private:
    ModelPaths m_paths;
    std::optional<ModelInfo> m_info;
    std::vector<std::string> m_notes;
    int m_numSeams = 0;
    int m_numPlanes = 0;
    int m_completeSteps = 0;
    mutable std::map<int, std::shared_ptr<const ResultFile>> m_files, m_planeFiles;
    mutable std::map<int, std::shared_ptr<const StepCodeMap>> m_codes;
};

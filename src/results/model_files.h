// The files of a model and what the result readers need from its input file.
//
// Every file of a model lives next to its input file and is named from it:
// folder + title (input name without extension) + a suffix.  The result
// files of a run are title.f1, title.f2, ... (one per seam), the material
// codes of step n are in title_Step<n>.chr.  ModelInfo is the part of the
// input file's head that a map needs and the result files do not carry: the
// model's title line, the unit system (for the length unit of the
// coordinates), the number of seams and the elevation of each seam.
#pragma once

#include "core/model_dat.h"

#include <string>
#include <string_view>
#include <vector>

struct ModelPaths {
    std::string inputPath; // as given
    std::string folder;    // ends in '/'; "./" for a bare file name
    std::string fileTitle; // input file name without folder and extension

    static ModelPaths FromInputPath(const std::string& inputPath);

    // folder + title + ".f" + seam
    std::string ResultFile(int seam) const;
    // folder + title + "_Step" + step + ".chr"
    std::string StepCodeFile(int step) const;
    // folder + title + ".of" + plane
    std::string OffSeamFile(int plane) const;
    // folder + name
    std::string InFolder(const std::string& name) const { return folder + name; }
};

struct ModelInfo {
    std::string title;  // first line, without its line end and trailing blanks
    int unitSystem = 0; // 0..3
    int numSeams = 0;   // 1..10
    double elementWidth = 0;
    int numX = 0, numY = 0;
    int numSteps = 0;
    // Seam s at slot s = 1..numSeams (slot 0 unused).
    std::vector<double> seamX, seamY, seamZ, seamThickness;
    // The materials (types and properties as read), the option switches of
    // the control line, the edges (1: symmetry edge) and the off-seam grid:
    // what the design outputs (pillar table, summary, off-seam maps) need.
    MaterialTable materials;
    ModelOptions options;
    int numOffSeamPlanes = 0;
    int bcNorth = 0, bcEast = 0, bcSouth = 0, bcWest = 0;
    OffSeamGrid offSeam;

    // The length unit of the model's coordinates: inches for unit systems 0
    // and 1, meters for 2 and 3.
    std::string LengthUnit() const { return unitSystem >= 2 ? "m" : "in"; }
    // The factor from the values the input file holds to those the result
    // files hold: lengths (1/12 for unit system 1: inches to feet), stresses
    // (1e-6 for unit system 3: Pa to MPa) and energies.
    double ResultLengthFactor() const { return unitSystem == 1 ? 1.0 / 12.0 : 1.0; }
    double ResultStressFactor() const { return unitSystem == 3 ? 1e-6 : 1.0; }
};

// Reads the head of an input file with the engine's reader (ReadModelFile:
// every check a run makes, the code blocks not read, nothing written).
// Throws FatalError (status 1) naming the file when it cannot be opened or
// the reader refuses it (with the reader's first line).
ModelInfo ReadModelInfo(const std::string& inputPath);

// ---- Small text helpers shared by the readers and writers -------------------

// Without leading and trailing blanks, tabs and line ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
std::string ToLower(std::string_view text);
// A column name as a file-name part: lower case, every run of characters
// other than letters and digits becomes one '-', none at either end
// ("Element Strain SF" -> "element-strain-sf"); "column" when nothing is left.
std::string ColumnSlug(std::string_view name);
// Text with &, <, >, " and ' written as XML character entities.
std::string XmlEscape(std::string_view text);
// The shortest decimal text that reads back as exactly `value`, independent
// of the process's locale ("0.1", "-2.5e+06", "inf", "nan").
std::string ShortestText(double value);

// Writing calibrated values into a model description in place: only the text
// of the values changes; comments, layout, the order of keys and every other
// value stay as they were.
//
// A value is found by its key path through toml++'s source positions, and
// its text is replaced by the old number times a factor: a plain number
// stays a plain number, a number with its own unit ("30 ft") keeps its unit,
// so no unit is converted.  Numbers are written with four significant digits
// (as precise as the calibration's tolerance makes them).
#pragma once

#include "calibrate/calibrate.h"

#include <toml++/toml.h>

#include <string>
#include <vector>

namespace tavisk::calibrate {

struct ValueEdit {
    std::vector<std::string> path; // "rock", "lamination"; an array element as its index, "material", "2", ...
    double factor = 1;
};

// The text with every edit made.  Throws FatalError (status 1) naming the
// key when a value is missing or is not a number (or "NUMBER UNIT").
std::string EditValues(const std::string& text, const std::string& fileName, const std::vector<ValueEdit>& edits);

// The text with the value at `path` set to `value`, written as the shortest
// number that reads back to it (a "NUMBER UNIT" keeps its unit).  Throws
// FatalError (status 1) naming the key when it is missing or not a number.
std::string SetValue(const std::string& text, const std::string& fileName, const std::vector<std::string>& path,
                     double value);

// The edits that put a calibration's values into its description (parsed as
// `root`): the lamination thickness, and every stress and modulus of the gob's
// law ([[material]]) or the modulus of its gob curve ([[gob]], field data).
std::vector<ValueEdit> CalibrationEdits(const CalibrationResult& result, const toml::table& root);

// The description's whole text, as WriteCalibration compares it.
std::string DescriptionText(const std::string& path);

// Writes the calibrated values into the description `path` (the one the
// calibration read, whose whole text was `textRead`): refuses when any byte
// of the file has changed since, writes a temporary file next to it, checks
// that it reads back with the calibrated values and renames it over the
// description (WriteFileAtomically: the file is never left half written).
// A description given by a symbolic link is resolved: the target is
// replaced in its own folder and the link is kept.  Throws FatalError
// (status 1) naming the file and the problem.
void WriteCalibration(const std::string& path, const std::string& textRead, const CalibrationResult& result);

} // namespace tavisk::calibrate

// Profiles: one result column sampled along a straight line for one or more
// steps, in the user's units.
//
// The line runs between two points in model coordinates, given in the length
// unit the maps show (feet for a model in inches whose results hold feet).
// Samples lie every half element width along it, both ends included; each
// takes the value of the element (or off-seam block) that holds it, as the
// calculation has one value per element.  A point on the line between two
// elements takes the one to its north-east.
#pragma once

#include "results/model_results.h"

#include <string>
#include <vector>

struct ProfileRequest {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // in the maps' length unit
    int seam = 1;
    int plane = 0;              // an off-seam plane instead of the seam
    std::string column;         // "stress" when empty
    std::vector<int> steps;     // every step when empty
};

struct ProfileSample {
    double distance = 0, x = 0, y = 0; // along the line and where, in the length unit
    int ex = 0, ey = 0;                // the element
    std::vector<double> values;        // one per step, in Profile::unit
};

// A reference line drawn over a profile: a value (horizontal) or a distance
// along the line (vertical), with its label.
struct ProfileMark {
    bool vertical = false;
    double at = 0;
    std::string label;
};

struct Profile {
    std::string modelTitle, column, unit, lengthUnit;
    int seam = 0, plane = 0;
    std::vector<int> steps;
    std::vector<ProfileSample> samples;
    // Optional: the legend's names of the curves instead of "Step N", a
    // subtitle instead of the seam, column and line, a label of the distance
    // axis instead of "Distance along the line", and reference lines.
    std::vector<std::string> curveLabels;
    std::string subtitle, distanceLabel;
    std::vector<ProfileMark> marks;
};

// Throws FatalError (status 1) for a seam, plane, step or column that does not exist, an end of the
// line outside the grid, or a line of no length.
Profile SampleProfile(const ModelResults& results, const ProfileRequest& request);

// "1,3,4" or "2-4" or a mix: the steps, each 1 or more; fails otherwise.
std::vector<int> ParseSteps(const std::string& text);
// "X,Y" -> the two numbers.
std::pair<double, double> ParsePoint(const std::string& text);

// distance, x, y, element x, element y, then one column per step.
void WriteProfileCsv(const std::string& path, const Profile& profile);

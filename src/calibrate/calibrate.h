// Calibration of a description's overburden and gob against the abutment
// rules (abutment_rules.h) on a single-panel section (section_model.h).
//
// Two parameters, two measures: the lamination thickness t sets how far the
// overburden carries load (the extent grows about as sqrt(t): the section's
// plate equation has the decay length sqrt(lambda E h / (2 E_coal)), lambda
// proportional to t), and a factor k on the gob's stiffness sets how much of
// the cover load the gob takes back.  Each measure depends mostly on its own
// parameter, weakly on the other.
//
// The search works on p = (ln t, ln k) against y = (ln D90, gob share): a
// damped Newton iteration whose Jacobian starts from finite differences
// (steps of 10 %) and is then updated from every accepted step (Broyden);
// every step is limited to a factor of 4 in either parameter and halved
// (twice at most) until the misfit goes down; when no halving helps, the
// Jacobian is measured afresh; when that does not help either, the search
// stops.  The misfit of a measure is its error over its tolerance (a
// relative error, 2 % by default); the calibration has converged when both
// are within 1.  Parameters stay within the plausible ranges
// (plausible_ranges.h: the lamination for the coal's modulus ratio and seam
// height, the gob's initial modulus for its bulking factor over caved-rock
// strengths; k from 1/1000 to 1000 for a gob without a bulking factor).  A
// parameter the step would push beyond its bound stays there and the other
// one is fitted alone; a search that ends on a bound says which parameter,
// the value the fit wanted, the range and what to look at.
//
// After convergence the section is run with each parameter 10 % up and
// down: the sensitivity of each measure to each parameter.
#pragma once

#include "build/description.h"
#include "calibrate/section_model.h"
#include "results/profile_line.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::calibrate {

struct CalibrationRequest {
    SectionRequest section;
    double abutmentAngle = 21;      // degrees from the vertical
    std::optional<double> extent;   // target extent (description units); default 5 sqrt(H) ft
    std::optional<double> gobShare; // target gob share of the cover load over the panel (0..1)
    double tolerance = 0.02;        // relative tolerance of both measures
    int maxRuns = 40;               // runs of the section allowed for the search
};

struct SensitivityRun {
    int parameter = 0;   // 0: lamination thickness, 1: gob stiffness
    double change = 0;   // +0.1 or -0.1
    SectionRun run;
};

// The ranges the search keeps to (plausible_ranges.h), for this section.
struct SearchRanges {
    double modulusRatio = 0;                   // E / E_coal (the coal's initial stiffness)
    double seamFeet = 0;                       // the seam height in feet
    double laminationLow = 0, laminationHigh = 0; // file units
    bool gobJudged = false;                    // the gob's bulking factor is known
    double bulking = 0;
    double gobModulus = 0;                     // the description's gob E0, caved-rock strain (file stress)
    double gobLow = 0, gobHigh = 0;            // plausible E0 (file stress)
    double factorLow = 1e-3, factorHigh = 1e3; // on the gob stiffness factor k
};

// A search that ended against a bound of its ranges: the parameter (0: the
// lamination, 1: the gob's stiffness) and the value the fit wanted there
// (file units; for the gob its E0, or the factor k when it is not judged).
struct BoundHit {
    int parameter = 0;
    double wanted = 0;
};

struct CalibrationResult {
    Section section;
    double targetExtent = 0;   // file units
    double targetGobShare = 0;
    bool extentFromRule = true, gobShareFromRule = true;
    bool supercritical = true; // by the abutment angle, for the modelled width
    double tolerance = 0;
    SectionRun start;          // the description's own values
    SectionRun best;           // the calibrated values, or the best reached
    bool converged = false;
    std::string why;           // why the search stopped without converging
    SearchRanges ranges;
    std::vector<BoundHit> bounds; // the bounds of the ranges the best fit lies on
    int runs = 0;
    std::vector<SensitivityRun> sensitivity;
};

// The plausible ranges of a section's coal and gob (plausible_ranges.h) and
// the search's bounds from them.
SearchRanges SearchRangesOf(const Section& section);

// Progress: one line per run of the section (without a line end).
using CalibrationLog = std::function<void(const std::string&)>;

// Calibrates the description's lamination thickness and gob stiffness.  The
// runs go to a working folder that is removed afterwards.  Throws FatalError
// (status 1) for a request that cannot be met before any run (bad sizes,
// materials, targets) and when the first run fails; a search that does not
// converge, or whose later run fails, returns converged = false with the
// best run and the reason.
CalibrationResult Calibrate(const build::Description& description, const CalibrationRequest& request,
                            const CalibrationLog& log);

// The calibrated values in the description's units, for the report and --write.
double UserLength(const Section& section, double fileLength);
double UserStress(const Section& section, double fileStress);

// The report: targets, values reached, calibrated values (the gob's values
// by name), the sensitivity table and, without convergence, the reason.
std::string CalibrationReport(const CalibrationResult& result);

// The stress of the calibrated (or best) section against the distance from
// the rib (negative over the gob), in the description's units, as a step
// curve (one value per element), with the in-situ stress, the rib, the
// extent reached and the target extent marked; for RenderProfile and
// WriteProfileCsv.
Profile AbutmentProfile(const CalibrationResult& result);

} // namespace tavisk::calibrate

// The calibration section: a single longwall panel's cross-section, built
// from a model description's rock mass and materials and run on the engine.
//
// Geometry (X across the panel, file units): elements 1..G are gob, from the
// panel's centre line (the west edge, a symmetry edge) to the rib at x = G e;
// elements G+1..NX are solid coal (the description's coal with its zone rules,
// so a graded rib forms as it would in the model).  NY = 10 rows and symmetry
// on every edge make it a plane section of a panel long enough for its side
// abutment to be fully developed; the coal is at least five target extents
// wide, so the far (symmetry) edge does not load the abutment.  One mining
// step turns the panel into gob.  The solver takes the description's
// relaxation and convergence criterion, and at least 20000 iterations.
//
// RunSection writes the section's input file into a working folder (through
// the builder's writer, which reads it back as a check), runs it with the
// engine's session and reads the stresses of row 1 back from the result file.
// Nothing is written next to the user's description.
#pragma once

#include "build/description.h"
#include "build/field_data.h"
#include "calibrate/abutment_rules.h"

#include <optional>
#include <string>
#include <vector>

namespace tavisk::calibrate {

// What the user asks for, in the description's units.
struct SectionRequest {
    double depth = 0, seamHeight = 0, panelWidth = 0;
    std::string coal, gob; // material names; "" = the first seam's fill, the only gob material
    double element = 0;    // 0: chosen from the extent to be resolved
};

struct Section {
    build::Description base; // the user's description
    int coal = 0, gob = 0;   // material indices in base.materials
    // A gob from field data ([[gob]]): its curve, fitted afresh for every
    // stiffness, as the builder will fit the written values.
    std::optional<build::GobFieldData> fieldGob;
    // File units.
    double depth = 0, height = 0, element = 0;
    int gobElements = 0, numX = 0;
    double sigma0 = 0; // in-situ stress at the seam
    // The modelled panel width (2 G e), in file units; differs from the
    // requested width when that is not a whole number of elements.
    double ModelledPanelWidth() const { return 2.0 * gobElements * element; }
    int CoalElements() const { return numX - gobElements; }
};

// Checks the request against the description (positive finite sizes, the
// coal a coal law, the gob a gob law, a seam height in the engine's range)
// and lays out the section so that `extent` (file units, the extent to be
// matched) spans at least ten elements.  Throws FatalError (status 1) naming
// the option or material at fault.
Section PlanSection(build::Description base, const SectionRequest& request, double extent);

// The section's description with lamination thickness `lamination` (file
// units) and the gob's stiffness multiplied by `gobFactor`: every stress and
// modulus its law uses is scaled, so its stress at every strain is scaled.
build::Description SectionDescription(const Section& section, double lamination, double gobFactor);

// The gob material with its stiffness scaled as in SectionDescription; a
// gob from field data is the law fitted to its curve with E0 scaled.
build::Material ScaledGob(const Section& section, double gobFactor);

// One run of the section.
struct SectionRun {
    double lamination = 0, gobFactor = 0;
    AbutmentMeasures measures;
    std::vector<double> gobStress, coalStress; // file units; gob from the centre line, coal from the rib
    double centreClosure = 0;                  // the gob's convergence at the panel's centre line (file units)
};

// Builds and runs the section in `folder` (which must exist).  Throws
// FatalError with the engine's message when the run fails (the solve does not
// converge within the description's iteration limit, ...).
SectionRun RunSection(const Section& section, double lamination, double gobFactor, const std::string& folder);

} // namespace tavisk::calibrate

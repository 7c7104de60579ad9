// One layer of a CAD or GIS plan file (DXF, GeoJSON, Shapefile, GeoPackage or
// anything else GDAL/OGR reads), as areas and lines in model coordinates.
//
// Polygons (with their holes) and closed line strings (a closed polyline of a
// DXF file, which GDAL 3.6 reads as a line string whose ends meet, or a
// polyline whose ends meet within the closing tolerance) become areas; open
// line strings (entries drawn as centre lines) are lines, which the caller
// buffers by a width.  Curves are approximated by GDAL's linear form, the
// bulges (arcs) of DXF polylines to a chord length the caller sets.  In a DXF file the layer is the CAD layer (OGR's "Layer" field of the
// single "entities" layer); in other formats it is the OGR layer, and may be
// left empty when the file has only one.
#pragma once

#include "build/geometry.h"

#include <string>
#include <vector>

namespace tavisk::build {

struct PlanFeatures {
    std::vector<Polygon> areas;
    std::vector<Ring> lines;
    // The feature of every line as its user finds it, for messages: "entity
    // with handle 2F" (DXF), "feature (name = B4)" or "feature 3".
    std::vector<std::string> lineFeatures;
    long long featureCount = 0;
    // Lines whose ends met within the closing tolerance and became areas:
    // the feature and the gap between its ends (model units).
    struct Closed {
        std::string feature; // as messages name it (a DXF entity's handle, ...)
        double gap = 0;
    };
    std::vector<Closed> closed;
};

// How to read a layer.  `filter` is an attribute filter (an SQL WHERE
// clause, "" for none).  `arcGap` (plan units, 0: GDAL's default) is the
// longest chord of a DXF bulge's arc: with GDAL's 4-degree steps besides,
// the chords stay within arcGap / 100 of the arc.  A line whose ends lie
// within `closeWithin` (model units) of each other is closed into an area.
struct PlanReadOptions {
    std::string filter;
    double arcGap = 0;
    double closeWithin = 0;
};

// Reads the layer; throws FatalError "WHERE: ... - MB2" (WHERE names the
// description's key) for a file that cannot be opened or is not local, any
// error or warning GDAL raises while reading it, an unknown layer (listing the
// layers there are; DXF layer names match without case), an empty layer, a
// coordinate that is not a finite number, an invalid polygon, or a feature
// that is neither an area nor a line.  Only a DXF's model space is read, its
// blocks entity by entity.
PlanFeatures ReadPlanLayer(const std::string& path, const std::string& layer, const Transform& transform,
                           const PlanReadOptions& options, const std::string& where);

// The drawing units a DXF file declares in its header ($INSUNITS: 0
// unitless, 1 inches, 2 feet, 6 metres, ...), or -1 when the file is not a
// DXF file or declares none.
int DxfDrawingUnits(const std::string& path);

// The name of a DXF drawing unit code ("millimetres"), and its size in
// metres (0 when it has none: unitless, or a code not known here).
std::string DxfUnitName(int code);
double DxfUnitInMetres(int code);

// The names of the layers of a plan file (the CAD layers for DXF).
std::vector<std::string> PlanLayerNames(const std::string& path);

} // namespace tavisk::build

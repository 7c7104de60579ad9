// Plan-view maps of seam results, drawn with Qt's painter into a QImage.
//
// A map shows one column of one seam at one step: one square cell per
// element in model coordinates (north up, x to the east), a colour bar
// labelled in the user's units (display_units.h), axes in the model's length unit, a
// title (model title, seam, step, column), and the outline of the elements
// mined out in that step drawn over the cells.  Safety-factor columns use the
// diverging scale of colour_scale.h, draw mined-out elements (whose factors
// are 0) in the mined colour and other factors of 0 (the run's value where
// no factor applies: gob, linear elastic material, pillars holding them) in
// the no-factor grey; every other column uses viridis from the smallest to
// the largest finite value of the map.
//
// Rendering needs no display, but text needs fonts and fonts need a
// QGuiApplication: the caller creates one (with QT_QPA_PLATFORM=offscreen
// where there is no display) before calling these functions and keeps it for
// as long as it renders.
//
// The returned MapMapping tells what lies under a point of the image (the
// element, its value, the model coordinates), for a results view that shows
// the value under the mouse pointer.
#pragma once

#include "results/model_results.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A text placed on a map at model coordinates (in the map's length unit),
// such as a pillar's id and safety factor.
struct MapLabel {
    double modelX = 0, modelY = 0;
    std::string text;
};

struct MapStyle {
    // Size of the whole image; when empty, 1000 pixels wide for one map and
    // 640 per map for several, the height following the grid's shape.
    QSize size;
    // Safety factors at and above this value share the top colour.
    double safetyFactorMax = 3.0;
    // Texts drawn over the cells of every map, centred at their points.
    std::vector<MapLabel> labels;
    // Drawn across the picture when not empty: results that are not (or not
    // all) those of a complete run that matches the model.
    std::string warning;
};

// The colours' value range of one map: viridis runs from `low` to `high`; for
// safety factors `low` is 0 and `high` the style's maximum.
struct MapRange {
    double low = 0, high = 1;
};

// Where the cells of one map are in the image.  A pixel (i, j) covers the
// square [i, i + 1) x [j, j + 1) of image coordinates.
class MapGeometry {
public:
    MapGeometry() = default;
    MapGeometry(double left, double top, double cellPixels, int nx, int ny, double originX, double originY,
                double width);

    // The rectangle the cells cover, in image coordinates.
    QRectF GridRect() const;
    double CellPixels() const { return m_cell; }

    // The element (x, y) under a point of the image, or nothing outside the grid.
    std::optional<QPoint> CellAt(QPointF point) const;
    // The centre of element (x, y) in image coordinates.
    QPointF CellCentre(int x, int y) const;
    // A pixel whose colour is that of element (x, y) (the one at its centre).
    QPoint CellCentrePixel(int x, int y) const;
    // Model coordinates <-> image coordinates.
    QPointF ModelToImage(double modelX, double modelY) const;
    QPointF ImageToModel(QPointF point) const;

private:
    double m_left = 0, m_top = 0, m_cell = 1;
    int m_nx = 0, m_ny = 0;
    double m_originX = 0, m_originY = 0, m_width = 1;
};

// What lies under a point of a map image.
struct MapHit {
    int panel = 0;          // which map of the image, from 0
    int x = 0, y = 0;       // the element
    double value = 0;       // its value in the map's column
    double modelX = 0;      // model coordinates of the point
    double modelY = 0;
    bool mined = false;     // mined out in the map's step
    bool minedKnown = false; // false when the step's codes could not be read
    std::string column, unit;
};

class MapMapping {
public:
    int Panels() const { return static_cast<int>(m_panels.size()); }
    const MapGeometry& Geometry(int panel) const { return m_panels[static_cast<std::size_t>(panel)].geometry; }
    const MapData& Data(int panel) const { return *m_panels[static_cast<std::size_t>(panel)].data; }
    const MapRange& Range(int panel) const { return m_panels[static_cast<std::size_t>(panel)].range; }

    // The element and value under a point of the image; nothing outside the
    // maps' cells.
    std::optional<MapHit> HitTest(QPointF point) const;

    void Add(MapGeometry geometry, std::shared_ptr<const MapData> data, MapRange range);

private:
    struct Panel {
        MapGeometry geometry;
        std::shared_ptr<const MapData> data;
        MapRange range;
    };
    std::vector<Panel> m_panels;
};

struct RenderedMap {
    QImage image;
    MapMapping mapping;
};

// The colour range of a map (see MapRange).
MapRange ColourRange(const MapData& map, const MapStyle& style = {});
// The colour of element (x, y) of a map with that range.
QColor CellColour(const MapData& map, const MapRange& range, int x, int y, const MapStyle& style = {});

// One map.
RenderedMap RenderMap(const MapData& map, const MapStyle& style = {});
// Several maps side by side under one title (the three base columns of a
// step); they should share the seam and step.  `maps` must not be empty.
RenderedMap RenderMaps(const std::vector<MapData>& maps, const MapStyle& style = {});

// Writes the image as PNG; throws FatalError (status 1) when it cannot.
void SaveMapPng(const QImage& image, const std::string& path);

// The picture formats a map is saved in, by the path's extension (any case):
// "png", "jpeg" (.jpg, .jpeg), "pdf" or "svg" (the picture embedded in an SVG
// page); "" for any other extension.
std::string MapPictureFormat(const std::string& path);
// Saves the picture in the format its extension names; throws FatalError
// (status 1) for any other extension, naming the ones that are understood,
// or when it cannot be written.  `formatOverride` ("png", ...) chooses the
// format whatever the extension.  Written through WriteFileAtomically: a
// picture that cannot be written leaves the previous one.
void SaveMapPicture(const QImage& image, const std::string& path, const std::string& formatOverride = {});

// Plan geometry of the model builder: points, areas and the element-centre
// rule that turns them into element codes.
//
// Every shape is a region of the plane in model coordinates (the input file's
// length unit).  An element belongs to a region when its centre lies inside
// it.  A centre that falls exactly on an edge is decided by the half-open
// crossing rule of PointInRing: a region is closed on its west and south
// edges and open on its east and north edges (a rectangle x = [2, 5] takes
// centres 2 <= x < 5), so two regions that share an edge never both take the
// same element and never both miss it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tavisk::build {

struct Point {
    double x = 0, y = 0;
};

struct Box {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    bool Empty() const { return minX > maxX || minY > maxY; }
    void Add(Point p);
    void Add(const Box& b);
    bool Intersects(const Box& b) const;
    bool Inside(const Box& b) const; // this box lies entirely within b
};

using Ring = std::vector<Point>;

// A polygon: an outer ring and its holes (even-odd over all rings).
struct Polygon {
    std::vector<Ring> rings;
};

// Crossing test with the half-open rule (see above).  The ring need not be
// closed (the last point joins the first).
bool PointInRing(const Ring& ring, Point p);
bool PointInPolygon(const Polygon& polygon, Point p);
// Distance from p to the segment ab.
double SegmentDistance(Point a, Point b, Point p);

// A region of the plan.
class Region {
public:
    virtual ~Region() = default;
    virtual bool Contains(Point p) const = 0;
    virtual Box Bounds() const = 0;
};
using RegionPtr = std::shared_ptr<const Region>;

// The union of polygons.  A polygon of many edges (a surveyed outline of
// thousands of vertices) gets an index of its edges by horizontal band, so a
// point is tested against the edges of its band only: the same crossings,
// the same answer as PointInPolygon, without a pass over every edge.
class PolygonRegion : public Region {
public:
    explicit PolygonRegion(std::vector<Polygon> polygons);
    bool Contains(Point p) const override;
    Box Bounds() const override { return m_bounds; }
    const std::vector<Polygon>& Polygons() const { return m_polygons; }
    // PointInPolygon(Polygons()[i], p), through the index.
    bool PolygonContains(std::size_t i, Point p) const;

private:
    struct Edge {
        Point a, b; // as PointInRing takes them
    };
    struct EdgeBands {
        double minY = 0, height = 0;
        std::vector<std::vector<Edge>> bands; // empty: no index, test every ring
    };
    static EdgeBands IndexEdges(const Polygon& polygon, const Box& box);

    std::vector<Polygon> m_polygons;
    std::vector<Box> m_boxes;
    std::vector<EdgeBands> m_bands;
    Box m_bounds;
};

// Open lines buffered by a width: every point within width / 2 of a line
// (round ends), so an entry drawn as its centre line covers its width.
class BufferedLines : public Region {
public:
    BufferedLines(std::vector<Ring> lines, double width);
    bool Contains(Point p) const override;
    Box Bounds() const override { return m_bounds; }
    const std::vector<Ring>& Lines() const { return m_lines; }
    double HalfWidth() const { return m_half; }

private:
    std::vector<Ring> m_lines;
    double m_half;
    Box m_bounds;
};

// The union of several regions (the parts a generator makes).
class UnionRegion : public Region {
public:
    explicit UnionRegion(std::vector<RegionPtr> parts);
    bool Contains(Point p) const override;
    Box Bounds() const override { return m_bounds; }
    const std::vector<RegionPtr>& Parts() const { return m_parts; }

private:
    std::vector<RegionPtr> m_parts;
    Box m_bounds;
};

// Plan to model coordinates: model = offset + R(rotation) * (scale * plan),
// rotation in degrees counter-clockwise.
struct Transform {
    double offsetX = 0, offsetY = 0, rotationDeg = 0, scale = 1;
    Point Apply(Point p) const;
};

Polygon RectanglePolygon(double x0, double y0, double x1, double y1);

} // namespace tavisk::build

#include "build/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavisk::build {

void Box::Add(Point p)
{
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
}

void Box::Add(const Box& b)
{
    if (b.Empty()) return;
    Add(Point{b.minX, b.minY});
    Add(Point{b.maxX, b.maxY});
}

bool Box::Intersects(const Box& b) const
{
    return !Empty() && !b.Empty() && minX <= b.maxX && b.minX <= maxX && minY <= b.maxY && b.minY <= maxY;
}

bool Box::Inside(const Box& b) const
{
    return !Empty() && minX >= b.minX && maxX <= b.maxX && minY >= b.minY && maxY <= b.maxY;
}

bool PointInRing(const Ring& ring, Point p)
{
    // Crossings of a ray towards +x; an edge counts when p.y lies in [y1, y2)
    // of its span and the crossing is strictly east of p, which makes the
    // rule half-open on both axes.
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point a = ring[i], b = ring[j];
        if ((a.y > p.y) != (b.y > p.y)) {
            const double xCross = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < xCross) inside = !inside;
        }
    }
    return inside;
}

bool PointInPolygon(const Polygon& polygon, Point p)
{
    bool inside = false;
    for (const Ring& ring : polygon.rings)
        if (ring.size() >= 3 && PointInRing(ring, p)) inside = !inside;
    return inside;
}

double SegmentDistance(Point a, Point b, Point p)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

PolygonRegion::PolygonRegion(std::vector<Polygon> polygons) : m_polygons(std::move(polygons))
{
    for (const Polygon& polygon : m_polygons) {
        Box box;
        for (const Ring& ring : polygon.rings)
            for (Point p : ring) box.Add(p);
        m_boxes.push_back(box);
        m_bounds.Add(box);
        m_bands.push_back(IndexEdges(polygon, box));
    }
}

PolygonRegion::EdgeBands PolygonRegion::IndexEdges(const Polygon& polygon, const Box& box)
{
    // An edge (a, b) can cross the ray of a point only when min(a.y, b.y) <=
    // p.y < max(a.y, b.y), and a band's index floor((y - minY) / height) never
    // decreases as y grows, so every such edge lies in the point's band.
    std::vector<Edge> edges;
    for (const Ring& ring : polygon.rings) {
        if (ring.size() < 3) continue;
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
            if (ring[i].y != ring[j].y) edges.push_back(Edge{ring[i], ring[j]});
    }
    EdgeBands out;
    constexpr std::size_t kIndexFrom = 64;
    if (edges.size() < kIndexFrom || !(box.maxY > box.minY)) return out;
    out.minY = box.minY;
    // Bands of about four edges each, halved while long edges would repeat
    // in so many bands that the index outgrows eight entries per edge.
    for (std::size_t count = std::min<std::size_t>(edges.size() / 4, 4096); count >= 1; count /= 2) {
        out.height = (box.maxY - box.minY) / static_cast<double>(count);
        auto band = [&](double y) {
            return static_cast<std::size_t>(std::clamp(std::floor((y - out.minY) / out.height), 0.0, double(count - 1)));
        };
        std::size_t entries = 0;
        for (const Edge& e : edges) entries += band(std::max(e.a.y, e.b.y)) - band(std::min(e.a.y, e.b.y)) + 1;
        if (entries > 8 * edges.size() && count > 1) continue;
        out.bands.assign(count, {});
        for (const Edge& e : edges)
            for (std::size_t k = band(std::min(e.a.y, e.b.y)), last = band(std::max(e.a.y, e.b.y)); k <= last; ++k)
                out.bands[k].push_back(e);
        return out;
    }
    return out;
}

bool PolygonRegion::Contains(Point p) const
{
    for (std::size_t i = 0; i < m_polygons.size(); ++i) {
        const Box& b = m_boxes[i];
        if (p.x < b.minX || p.x > b.maxX || p.y < b.minY || p.y > b.maxY) continue;
        if (PolygonContains(i, p)) return true;
    }
    return false;
}

bool PolygonRegion::PolygonContains(std::size_t i, Point p) const
{
    const EdgeBands& index = m_bands[i];
    if (index.bands.empty()) return PointInPolygon(m_polygons[i], p);
    const auto k = static_cast<std::size_t>(
        std::clamp(std::floor((p.y - index.minY) / index.height), 0.0, double(index.bands.size() - 1)));
    bool inside = false;
    for (const Edge& e : index.bands[k])
        if ((e.a.y > p.y) != (e.b.y > p.y)) {
            const double xCross = e.a.x + (p.y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
            if (p.x < xCross) inside = !inside;
        }
    return inside;
}

BufferedLines::BufferedLines(std::vector<Ring> lines, double width) : m_lines(std::move(lines)), m_half(width / 2)
{
    for (const Ring& line : m_lines)
        for (Point p : line) {
            m_bounds.Add(Point{p.x - m_half, p.y - m_half});
            m_bounds.Add(Point{p.x + m_half, p.y + m_half});
        }
}

bool BufferedLines::Contains(Point p) const
{
    if (p.x < m_bounds.minX || p.x > m_bounds.maxX || p.y < m_bounds.minY || p.y > m_bounds.maxY) return false;
    for (const Ring& line : m_lines) {
        if (line.size() == 1 && std::hypot(line[0].x - p.x, line[0].y - p.y) < m_half) return true;
        for (std::size_t i = 1; i < line.size(); ++i)
            if (SegmentDistance(line[i - 1], line[i], p) < m_half) return true;
    }
    return false;
}

UnionRegion::UnionRegion(std::vector<RegionPtr> parts) : m_parts(std::move(parts))
{
    for (const RegionPtr& part : m_parts) m_bounds.Add(part->Bounds());
}

bool UnionRegion::Contains(Point p) const
{
    for (const RegionPtr& part : m_parts)
        if (part->Contains(p)) return true;
    return false;
}

Point Transform::Apply(Point p) const
{
    const double a = rotationDeg * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double x = scale * p.x, y = scale * p.y;
    return Point{offsetX + c * x - s * y, offsetY + s * x + c * y};
}

Polygon RectanglePolygon(double x0, double y0, double x1, double y1)
{
    return Polygon{{Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}};
}

} // namespace tavisk::build

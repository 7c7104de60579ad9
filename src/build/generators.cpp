#include "build/generators.h"

#include <cmath>
#include <numbers>

namespace tavisk::build {

namespace {

// Position within the period [0, period) measured from `origin`.
double Phase(double value, double origin, double period)
{
    const double d = value - origin;
    return d - period * std::floor(d / period);
}

// In [line - width/2, line + width/2) of the nearest line of a family.
bool InBand(double value, double origin, double period, double width)
{
    if (width <= 0) return false;
    const double d = Phase(value, origin, period);
    return d < width / 2 || d >= period - width / 2;
}

class EntriesRegion : public Region {
public:
    explicit EntriesRegion(const EntriesLayout& layout) : m_layout(layout)
    {
        const double a = layout.angleDeg * std::numbers::pi / 180.0;
        m_c = std::cos(a);
        m_s = std::sin(a);
    }
    bool Contains(Point p) const override
    {
        if (!m_layout.area->Contains(p)) return false;
        const double dx = p.x - m_layout.origin.x, dy = p.y - m_layout.origin.y;
        const double u = m_c * dx + m_s * dy;  // along the entries
        const double v = -m_s * dx + m_c * dy; // across them
        return InBand(v, 0, m_layout.pillarWidth, m_layout.entryWidth) ||
               InBand(u, 0, m_layout.pillarLength, m_layout.crosscutWidth);
    }
    Box Bounds() const override { return m_layout.area->Bounds(); }

private:
    EntriesLayout m_layout;
    double m_c = 1, m_s = 0;
};

class BoxRegion : public Region {
public:
    explicit BoxRegion(Box box) : m_box(box) {}
    // Half-open like the polygon rule: [min, max) on both axes.
    bool Contains(Point p) const override
    {
        return p.x >= m_box.minX && p.x < m_box.maxX && p.y >= m_box.minY && p.y < m_box.maxY;
    }
    Box Bounds() const override { return m_box; }

private:
    Box m_box;
};

} // namespace

void MakeEntries(const EntriesLayout& layout, Change& change)
{
    auto region = std::make_shared<EntriesRegion>(layout);
    change.parts.push_back(ChangePart{region, kMined});
    change.area = layout.area;
    change.entryWidth = layout.entryWidth;
    change.crosscutWidth = layout.crosscutWidth;

    // Pillar centres lie half a period from the centre lines.
    const double a = layout.angleDeg * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const Box box = layout.area->Bounds();
    double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300;
    for (Point corner : {Point{box.minX, box.minY}, Point{box.maxX, box.minY}, Point{box.minX, box.maxY},
                         Point{box.maxX, box.maxY}}) {
        const double dx = corner.x - layout.origin.x, dy = corner.y - layout.origin.y;
        const double u = c * dx + s * dy, v = -s * dx + c * dy;
        uMin = std::min(uMin, u), uMax = std::max(uMax, u);
        vMin = std::min(vMin, v), vMax = std::max(vMax, v);
    }
    const double L = layout.pillarLength, W = layout.pillarWidth;
    const double length = L - layout.crosscutWidth, width = W - layout.entryWidth;
    if (length <= 0 || width <= 0) return;
    for (double ku = std::floor(uMin / L); ku * L <= uMax; ku += 1) {
        for (double kv = std::floor(vMin / W); kv * W <= vMax; kv += 1) {
            const double u = (ku + 0.5) * L, v = (kv + 0.5) * W;
            auto toModel = [&](double du, double dv) {
                return Point{layout.origin.x + c * (u + du) - s * (v + dv),
                             layout.origin.y + s * (u + du) + c * (v + dv)};
            };
            // Corners pulled in a hair, so that a pillar whose edge runs along
            // the area's north or east edge still counts as inside it.
            const double hl = length / 2 * (1 - 1e-9), hw = width / 2 * (1 - 1e-9);
            bool whole = true;
            for (Point corner : {toModel(-hl, -hw), toModel(hl, -hw), toModel(-hl, hw), toModel(hl, hw)})
                whole = whole && layout.area->Contains(corner);
            if (whole) change.pillars.push_back(DrawnPillar{toModel(0, 0), length, width, layout.angleDeg});
        }
    }
}

void MakeLongwall(const LongwallLayout& layout, Change& change)
{
    // Distances along the advance, from the start towards the face.
    const bool alongX = layout.direction == "east" || layout.direction == "west";
    const double sign = (layout.direction == "east" || layout.direction == "north") ? 1.0 : -1.0;
    const double gobEnd = layout.face - sign * layout.gobBehind; // where the open strip begins
    auto span = [&](double from, double to) {
        Box b;
        const double lo = std::min(from, to), hi = std::max(from, to);
        const double a0 = std::min(layout.across0, layout.across1), a1 = std::max(layout.across0, layout.across1);
        if (alongX) {
            b.Add(Point{lo, a0});
            b.Add(Point{hi, a1});
        } else {
            b.Add(Point{a0, lo});
            b.Add(Point{a1, hi});
        }
        return std::make_shared<BoxRegion>(b);
    };
    const bool anyGob = sign * (gobEnd - layout.start) > 0;
    if (anyGob) change.parts.push_back(ChangePart{span(layout.start, gobEnd), layout.gob});
    change.parts.push_back(ChangePart{span(anyGob ? gobEnd : layout.start, layout.face), kMined});
    change.area = span(layout.start, layout.face);
}

} // namespace tavisk::build

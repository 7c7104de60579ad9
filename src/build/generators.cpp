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
    explicit EntriesRegion(const EntriesSpec& spec) : m_spec(spec)
    {
        const double a = spec.angleDeg * std::numbers::pi / 180.0;
        m_c = std::cos(a);
        m_s = std::sin(a);
    }
    bool Contains(Point p) const override
    {
        if (!m_spec.area->Contains(p)) return false;
        const double dx = p.x - m_spec.origin.x, dy = p.y - m_spec.origin.y;
        const double u = m_c * dx + m_s * dy;  // along the entries
        const double v = -m_s * dx + m_c * dy; // across them
        return InBand(v, 0, m_spec.pillarWidth, m_spec.entryWidth) ||
               InBand(u, 0, m_spec.pillarLength, m_spec.crosscutWidth);
    }
    Box Bounds() const override { return m_spec.area->Bounds(); }

private:
    EntriesSpec m_spec;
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

void MakeEntries(const EntriesSpec& spec, Change& change)
{
    auto region = std::make_shared<EntriesRegion>(spec);
    change.parts.push_back(ChangePart{region, kMined});
    change.area = spec.area;
    change.entryWidth = spec.entryWidth;
    change.crosscutWidth = spec.crosscutWidth;

    // Pillar centres lie half a period from the centre lines.
    const double a = spec.angleDeg * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const Box box = spec.area->Bounds();
    double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300;
    for (Point corner : {Point{box.minX, box.minY}, Point{box.maxX, box.minY}, Point{box.minX, box.maxY},
                         Point{box.maxX, box.maxY}}) {
        const double dx = corner.x - spec.origin.x, dy = corner.y - spec.origin.y;
        const double u = c * dx + s * dy, v = -s * dx + c * dy;
        uMin = std::min(uMin, u), uMax = std::max(uMax, u);
        vMin = std::min(vMin, v), vMax = std::max(vMax, v);
    }
    const double L = spec.pillarLength, W = spec.pillarWidth;
    const double length = L - spec.crosscutWidth, width = W - spec.entryWidth;
    if (length <= 0 || width <= 0) return;
    for (double ku = std::floor(uMin / L); ku * L <= uMax; ku += 1) {
        for (double kv = std::floor(vMin / W); kv * W <= vMax; kv += 1) {
            const double u = (ku + 0.5) * L, v = (kv + 0.5) * W;
            auto toModel = [&](double du, double dv) {
                return Point{spec.origin.x + c * (u + du) - s * (v + dv), spec.origin.y + s * (u + du) + c * (v + dv)};
            };
            // Corners pulled in a hair, so that a pillar whose edge runs along
            // the area's north or east edge still counts as inside it.
            const double hl = length / 2 * (1 - 1e-9), hw = width / 2 * (1 - 1e-9);
            bool whole = true;
            for (Point corner : {toModel(-hl, -hw), toModel(hl, -hw), toModel(-hl, hw), toModel(hl, hw)})
                whole = whole && spec.area->Contains(corner);
            if (whole) change.pillars.push_back(DrawnPillar{toModel(0, 0), length, width, spec.angleDeg});
        }
    }
}

void MakeLongwall(const LongwallSpec& spec, Change& change)
{
    // Distances along the advance, from the start towards the face.
    const bool alongX = spec.direction == "east" || spec.direction == "west";
    const double sign = (spec.direction == "east" || spec.direction == "north") ? 1.0 : -1.0;
    const double gobEnd = spec.face - sign * spec.gobBehind; // where the open strip begins
    auto span = [&](double from, double to) {
        Box b;
        const double lo = std::min(from, to), hi = std::max(from, to);
        const double a0 = std::min(spec.across0, spec.across1), a1 = std::max(spec.across0, spec.across1);
        if (alongX) {
            b.Add(Point{lo, a0});
            b.Add(Point{hi, a1});
        } else {
            b.Add(Point{a0, lo});
            b.Add(Point{a1, hi});
        }
        return std::make_shared<BoxRegion>(b);
    };
    const bool anyGob = sign * (gobEnd - spec.start) > 0;
    if (anyGob) change.parts.push_back(ChangePart{span(spec.start, gobEnd), spec.gob});
    change.parts.push_back(ChangePart{span(anyGob ? gobEnd : spec.start, spec.face), kMined});
    change.area = span(spec.start, spec.face);
}

} // namespace tavisk::build

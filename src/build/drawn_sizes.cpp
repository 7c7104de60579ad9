#include "build/drawn_sizes.h"

#include "build/build_model.h"
#include "core/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace tavisk::build {

namespace {

constexpr long long kMaxFineCells = 8'000'000;
constexpr std::size_t kPillarRows = 12; // pillars listed one a line (the worst first), then a count

bool OpensTarget(const Description& d, int target)
{
    return target == kMined || LawOfType(d.materials[static_cast<std::size_t>(target)].type).gob;
}

bool OpenCode(const Description& d, char code) { return OpensTarget(d, MaterialOfCode(code)); }

// A raster of nx x ny square cells from a south-west corner, row-major.
struct Raster {
    int nx = 0, ny = 0;
    double cell = 0;
    Point origin;
    std::vector<unsigned char> open;
    std::size_t At(int i, int j) const { return static_cast<std::size_t>(j) * static_cast<std::size_t>(nx) + i; }
    Point Centre(int i, int j) const { return Point{origin.x + (i + 0.5) * cell, origin.y + (j + 0.5) * cell}; }
};

// Cells whose centres may lie inside the box, clipped to the raster.
void Paint(Raster& r, const Box& box, unsigned char value, auto&& contains)
{
    if (box.Empty()) return;
    // Clamped as doubles: a plan far off the grid must not overflow an int.
    auto index = [](double v, int n) { return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(n))); };
    const int i0 = std::max(0, index(std::floor((box.minX - r.origin.x) / r.cell - 0.5), r.nx));
    const int i1 = std::min(r.nx - 1, index(std::ceil((box.maxX - r.origin.x) / r.cell), r.nx));
    const int j0 = std::max(0, index(std::floor((box.minY - r.origin.y) / r.cell - 0.5), r.ny));
    const int j1 = std::min(r.ny - 1, index(std::ceil((box.maxY - r.origin.y) / r.cell), r.ny));
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            if (contains(r.Centre(i, j))) r.open[r.At(i, j)] = value;
}

// A region painted piece by piece, each within its own bounds: a plan's
// layer may hold thousands of small polygons spread over the whole grid.
void PaintRegion(Raster& r, const Region& region, unsigned char value)
{
    if (const auto* polygons = dynamic_cast<const PolygonRegion*>(&region)) {
        for (std::size_t k = 0; k < polygons->Polygons().size(); ++k) {
            Box box;
            for (const Ring& ring : polygons->Polygons()[k].rings)
                for (Point p : ring) box.Add(p);
            Paint(r, box, value, [&](Point p) { return polygons->PolygonContains(k, p); });
        }
        return;
    }
    if (const auto* lines = dynamic_cast<const BufferedLines*>(&region)) {
        // Segment by segment, with BufferedLines::Contains's own test.
        const double h = lines->HalfWidth();
        for (const Ring& line : lines->Lines())
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line.size() > 1 && i == 0) continue;
                const Point a = line[i == 0 ? 0 : i - 1], c = line[i];
                Box box;
                box.Add(Point{std::min(a.x, c.x) - h, std::min(a.y, c.y) - h});
                box.Add(Point{std::max(a.x, c.x) + h, std::max(a.y, c.y) + h});
                Paint(r, box, value, [&](Point p) { return SegmentDistance(a, c, p) < h; });
            }
        return;
    }
    if (const auto* pieces = dynamic_cast<const UnionRegion*>(&region)) {
        for (const RegionPtr& piece : pieces->Parts()) PaintRegion(r, *piece, value);
        return;
    }
    Paint(r, region.Bounds(), value, [&](Point p) { return region.Contains(p); });
}

void PaintPart(const Description& d, Raster& r, const ChangePart& part)
{
    PaintRegion(r, *part.region, OpensTarget(d, part.target) ? 1 : 0);
}

// 4-connected regions of closed (coal) cells; -1 on openings.
struct Regions {
    std::vector<int> id;
    int count = 0;
};

Regions Label(const Raster& r)
{
    Regions out;
    out.id.assign(r.open.size(), -1);
    std::vector<std::pair<int, int>> stack;
    for (int j = 0; j < r.ny; ++j)
        for (int i = 0; i < r.nx; ++i) {
            if (r.open[r.At(i, j)] || out.id[r.At(i, j)] >= 0) continue;
            out.id[r.At(i, j)] = out.count;
            stack.emplace_back(i, j);
            while (!stack.empty()) {
                auto [a, c] = stack.back();
                stack.pop_back();
                const int nb[4][2] = {{a - 1, c}, {a + 1, c}, {a, c - 1}, {a, c + 1}};
                for (auto& p : nb) {
                    if (p[0] < 0 || p[0] >= r.nx || p[1] < 0 || p[1] >= r.ny) continue;
                    const std::size_t k = r.At(p[0], p[1]);
                    if (r.open[k] || out.id[k] >= 0) continue;
                    out.id[k] = out.count;
                    stack.emplace_back(p[0], p[1]);
                }
            }
            ++out.count;
        }
    return out;
}

// What one drawn (fine) region is, and the rasterised region it matches.
struct DrawnRegion {
    long long cells = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0; // moments of cell indices
    int i0 = 1 << 30, i1 = -1, j0 = 1 << 30, j1 = -1;
    bool solid = false;     // touches the grid's edge
    bool generated = false; // holds a pillar of the entries generator
    int match = -1;         // element region, -1 when no element of it is left
    double cu = 1, su = 0;  // principal axis
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300; // extents of fine centres
};

void Accumulate(DrawnRegion& g, int i, int j, int nx, int ny)
{
    ++g.cells;
    g.sx += i, g.sy += j, g.sxx += double(i) * i, g.syy += double(j) * j, g.sxy += double(i) * j;
    g.i0 = std::min(g.i0, i), g.i1 = std::max(g.i1, i), g.j0 = std::min(g.j0, j), g.j1 = std::max(g.j1, j);
    if (i == 0 || j == 0 || i == nx - 1 || j == ny - 1) g.solid = true;
}

// Principal axis from the second moments; the grid axes when the region has
// none (a square, or a rectangle lined up with the grid).
void Axis(DrawnRegion& g)
{
    const double n = static_cast<double>(g.cells), mx = g.sx / n, my = g.sy / n;
    const double xx = g.sxx / n - mx * mx, yy = g.syy / n - my * my, xy = g.sxy / n - mx * my;
    if (std::abs(2 * xy) <= 1e-9 * (xx + yy)) return;
    const double a = 0.5 * std::atan2(2 * xy, xx - yy);
    g.cu = std::cos(a), g.su = std::sin(a);
}

struct Extent {
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    void Add(Point p, double cu, double su)
    {
        const double u = cu * p.x + su * p.y, v = -su * p.x + cu * p.y;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    // Along and across the axis: extent of the centres plus one cell's shadow.
    std::pair<double, double> Sizes(double cell, double cu, double su) const
    {
        if (u0 > u1) return {0, 0};
        const double shadow = cell * (std::abs(cu) + std::abs(su));
        return {u1 - u0 + shadow, v1 - v0 + shadow};
    }
};

struct PillarRow {
    Point centre;
    double drawnW = 0, drawnL = 0, rastW = 0, rastL = 0;
};
struct EntryRow {
    Point at;
    double drawn = 0, rast = 0;
};

class SeamMeasure {
public:
    SeamMeasure(const BuiltModel& b, int s, int k) : m_b(b), m_d(b.description), m_s(s), m_k(k)
    {
        const Seam& seam = m_d.seams[static_cast<std::size_t>(s - 1)];
        m_fine.nx = b.numX * k, m_fine.ny = b.numY * k;
        m_fine.cell = m_d.element / k;
        m_fine.origin = Point{b.x0 + seam.originX, b.y0 + seam.originY};
        m_fine.open.assign(static_cast<std::size_t>(m_fine.nx) * m_fine.ny, OpensTarget(m_d, seam.fill) ? 1 : 0);
    }

    void Apply(const Change& change)
    {
        for (const ChangePart& part : change.parts) PaintPart(m_d, m_fine, part);
        for (const DrawnPillar& p : change.pillars) m_generated.push_back(p.centre);
    }

    // The summary lines of this step; warnings not seen before go to `warnings`.
    std::string Measure(const CodeGrid& codes, const std::string& where, std::set<std::string>& seen,
                        std::vector<std::string>& warnings);

private:
    Point FineCentre(const DrawnRegion& g) const
    {
        const double n = static_cast<double>(g.cells);
        return Point{m_fine.origin.x + (g.sx / n + 0.5) * m_fine.cell, m_fine.origin.y + (g.sy / n + 0.5) * m_fine.cell};
    }
    std::string Where(Point p) const
    {
        return "(" + CoordText(ToUserLength(m_d, p.x)) + ", " + CoordText(ToUserLength(m_d, p.y)) + ")";
    }
    std::string Len(double v) const { return Fmt(ToUserLength(m_d, v)); }
    std::vector<EntryRow> Entries(const std::vector<DrawnRegion>& drawn, const Regions& fine, const Raster& coarse) const;
    std::vector<PillarRow> Pillars(std::vector<DrawnRegion>& drawn, const Regions& fine, const Raster& coarse,
                                   const Regions& rast) const;
    void Warn(const std::vector<DrawnRegion>& drawn, const std::string& where, std::set<std::string>& seen,
              std::vector<std::string>& warnings) const;
    std::string Text(std::vector<PillarRow> pillars, const std::vector<EntryRow>& entries) const;

    const BuiltModel& m_b;
    const Description& m_d;
    int m_s, m_k;
    Raster m_fine;
    std::vector<Point> m_generated;
};

// Sizes of every pillar, drawn and rasterised, along the drawn pillar's axes.
std::vector<PillarRow> SeamMeasure::Pillars(std::vector<DrawnRegion>& drawn, const Regions& fine, const Raster& coarse,
                                            const Regions& rast) const
{
    std::vector<Extent> fineExtent(drawn.size());
    for (DrawnRegion& g : drawn)
        if (!g.solid && !g.generated) Axis(g);
    for (int j = 0; j < m_fine.ny; ++j)
        for (int i = 0; i < m_fine.nx; ++i) {
            const int c = fine.id[m_fine.At(i, j)];
            if (c < 0) continue;
            const DrawnRegion& g = drawn[static_cast<std::size_t>(c)];
            if (!g.solid && !g.generated) fineExtent[static_cast<std::size_t>(c)].Add(m_fine.Centre(i, j), g.cu, g.su);
        }
    std::vector<std::vector<Point>> cellsOf(static_cast<std::size_t>(rast.count));
    for (int j = 0; j < coarse.ny; ++j)
        for (int i = 0; i < coarse.nx; ++i)
            if (const int e = rast.id[coarse.At(i, j)]; e >= 0) cellsOf[static_cast<std::size_t>(e)].push_back(coarse.Centre(i, j));
    std::vector<PillarRow> rows;
    for (std::size_t c = 0; c < drawn.size(); ++c) {
        const DrawnRegion& g = drawn[c];
        if (g.solid || g.generated) continue;
        Extent rastExtent;
        if (g.match >= 0)
            for (Point p : cellsOf[static_cast<std::size_t>(g.match)]) rastExtent.Add(p, g.cu, g.su);
        const auto [du, dv] = fineExtent[c].Sizes(m_fine.cell, g.cu, g.su);
        const auto [ru, rv] = rastExtent.Sizes(coarse.cell, g.cu, g.su);
        PillarRow row{FineCentre(g), du, dv, ru, rv};
        if (du > dv) row = PillarRow{row.centre, dv, du, rv, ru}; // width the shorter side
        rows.push_back(row);
    }
    return rows;
}

// Entry widths from every pillar's east and north side to the next pillar.
std::vector<EntryRow> SeamMeasure::Entries(const std::vector<DrawnRegion>& drawn, const Regions& fine,
                                           const Raster& coarse) const
{
    std::vector<EntryRow> rows;
    const Raster& f = m_fine;
    for (std::size_t c = 0; c < drawn.size(); ++c) {
        const DrawnRegion& g = drawn[c];
        if (g.solid || g.generated) continue;
        for (const bool east : {true, false}) {
            // (a, b) walks along the run, `line` is the row or column through the middle.
            const int line = east ? (g.j0 + g.j1) / 2 : (g.i0 + g.i1) / 2;
            const int n = east ? f.nx : f.ny;
            auto cellAt = [&](int along) { return east ? f.At(along, line) : f.At(line, along); };
            int a = east ? g.i1 : g.j1;
            const int first = east ? g.i0 : g.j0;
            while (a >= first && fine.id[cellAt(a)] != static_cast<int>(c)) --a;
            if (a < first) continue;
            int b = ++a;
            while (b < n && f.open[cellAt(b)]) ++b;
            if (b == a || b >= n) continue;
            const int q = fine.id[cellAt(b)];
            if (q == static_cast<int>(c) || drawn[static_cast<std::size_t>(q)].solid ||
                drawn[static_cast<std::size_t>(q)].generated)
                continue;
            // The element row (column) through the run's midpoint.
            const double mid = 0.5 * (a + b) * f.cell;
            const int m = std::clamp(static_cast<int>(std::floor(mid / coarse.cell)), 0, (east ? coarse.nx : coarse.ny) - 1);
            const int across = line / m_k, limit = east ? coarse.nx : coarse.ny;
            auto open = [&](int along) {
                return along >= 0 && along < limit && coarse.open[east ? coarse.At(along, across) : coarse.At(across, along)];
            };
            int run = 0;
            if (open(m)) {
                int lo = m, hi = m;
                while (open(lo - 1)) --lo;
                while (open(hi + 1)) ++hi;
                run = hi - lo + 1;
            }
            const double lineCentre = (line + 0.5) * f.cell;
            const Point at = east ? Point{f.origin.x + mid, f.origin.y + lineCentre}
                                  : Point{f.origin.x + lineCentre, f.origin.y + mid};
            rows.push_back(EntryRow{at, (b - a) * f.cell, run * coarse.cell});
        }
    }
    return rows;
}

// Drawn regions that rasterising joined, or left without an element.
void SeamMeasure::Warn(const std::vector<DrawnRegion>& drawn, const std::string& where, std::set<std::string>& seen,
                       std::vector<std::string>& warnings) const
{
    std::vector<int> owner(drawn.size(), -1); // element region -> first drawn region matched with it
    std::vector<std::string> found;
    for (std::size_t c = 0; c < drawn.size(); ++c) {
        const DrawnRegion& g = drawn[c];
        if (g.generated) continue;
        if (g.match < 0) {
            if (!g.solid)
                found.push_back("the pillar drawn at " + Where(FineCentre(g)) + " has no element left after rasterising");
            continue;
        }
        const auto e = static_cast<std::size_t>(g.match);
        if (e >= owner.size()) owner.resize(e + 1, -1);
        if (owner[e] < 0) {
            owner[e] = static_cast<int>(c);
            continue;
        }
        const DrawnRegion& o = drawn[static_cast<std::size_t>(owner[e])];
        if (o.solid && g.solid) continue;
        const DrawnRegion& pillar = o.solid ? g : o;
        const std::string other = o.solid || g.solid ? "the solid coal" : "the pillar drawn at " + Where(FineCentre(g));
        found.push_back("the entry or crosscut between the pillar drawn at " + Where(FineCentre(pillar)) + " and " + other +
                        " no longer separates them after rasterising");
    }
    for (std::string& w : found)
        if (seen.insert(where + ": " + w).second) warnings.push_back(where + ": " + w);
}

std::string SeamMeasure::Text(std::vector<PillarRow> pillars, const std::vector<EntryRow>& entries) const
{
    const std::string unit = " " + m_d.units.length;
    auto signedLen = [&](double v) { return (v > 0 ? "+" : "") + Len(v); };
    // The worst-kept pillars first, so a long plan shows what needs looking at.
    auto off = [](const PillarRow& p) { return std::max(std::abs(p.rastW - p.drawnW), std::abs(p.rastL - p.drawnL)); };
    std::stable_sort(pillars.begin(), pillars.end(), [&](const PillarRow& a, const PillarRow& b) { return off(a) > off(b); });
    std::string text = "      pillars drawn as areas: " + std::to_string(pillars.size()) +
                       ", width x length drawn (to " + Len(m_fine.cell) + unit + ") and rasterised\n";
    for (std::size_t r = 0; r < pillars.size() && r < kPillarRows; ++r) {
        const PillarRow& p = pillars[r];
        text += "        at " + Where(p.centre) + ": drawn " + Len(p.drawnW) + " x " + Len(p.drawnL) + unit +
                ", rasterised " + (p.rastW > 0 ? Len(p.rastW) + " x " + Len(p.rastL) + unit : std::string("none")) + "\n";
    }
    if (pillars.size() > kPillarRows)
        text += "        ... " + std::to_string(pillars.size() - kPillarRows) + " more, each within " +
                Len(off(pillars[kPillarRows])) + unit + " of its drawn width and length\n";
    if (entries.empty()) return text;
    double dLo = 1e300, dHi = -1e300, rLo = 1e300, rHi = -1e300;
    const EntryRow* worst = &entries.front();
    for (const EntryRow& e : entries) {
        dLo = std::min(dLo, e.drawn), dHi = std::max(dHi, e.drawn), rLo = std::min(rLo, e.rast), rHi = std::max(rHi, e.rast);
        if (std::abs(e.rast - e.drawn) > std::abs(worst->rast - worst->drawn)) worst = &e;
    }
    auto range = [&](double lo, double hi) { return lo == hi ? Len(lo) : Len(lo) + ".." + Len(hi); };
    return text + "      entries between them: " + std::to_string(entries.size()) + ", drawn " + range(dLo, dHi) + unit +
           ", rasterised " + range(rLo, rHi) + unit + "; largest difference " + signedLen(worst->rast - worst->drawn) +
           unit + " at " + Where(worst->at) + "\n";
}

std::string SeamMeasure::Measure(const CodeGrid& codes, const std::string& where, std::set<std::string>& seen,
                                 std::vector<std::string>& warnings)
{
    const Regions fine = Label(m_fine);
    std::vector<DrawnRegion> drawn(static_cast<std::size_t>(fine.count));
    for (int j = 0; j < m_fine.ny; ++j)
        for (int i = 0; i < m_fine.nx; ++i)
            if (const int c = fine.id[m_fine.At(i, j)]; c >= 0)
                Accumulate(drawn[static_cast<std::size_t>(c)], i, j, m_fine.nx, m_fine.ny);
    for (Point p : m_generated) {
        const int i = static_cast<int>(std::floor((p.x - m_fine.origin.x) / m_fine.cell));
        const int j = static_cast<int>(std::floor((p.y - m_fine.origin.y) / m_fine.cell));
        if (i < 0 || j < 0 || i >= m_fine.nx || j >= m_fine.ny) continue;
        if (const int c = fine.id[m_fine.At(i, j)]; c >= 0) drawn[static_cast<std::size_t>(c)].generated = true;
    }
    if (std::none_of(drawn.begin(), drawn.end(), [](const DrawnRegion& g) { return !g.solid && !g.generated; }))
        return {};
    Raster coarse{codes.NX(), codes.NY(), m_d.element, m_fine.origin, {}};
    coarse.open.resize(static_cast<std::size_t>(coarse.nx) * coarse.ny);
    for (int x = 1; x <= coarse.nx; ++x)
        for (int y = 1; y <= coarse.ny; ++y) coarse.open[coarse.At(x - 1, y - 1)] = OpenCode(m_d, codes.At(x, y)) ? 1 : 0;
    const Regions rast = Label(coarse);
    // Overlap of every drawn region with the element regions: few per region.
    std::vector<std::vector<std::pair<int, long long>>> overlap(drawn.size());
    for (int j = 0; j < m_fine.ny; ++j)
        for (int i = 0; i < m_fine.nx; ++i) {
            const int c = fine.id[m_fine.At(i, j)];
            const int e = c < 0 ? -1 : rast.id[coarse.At(i / m_k, j / m_k)];
            if (e < 0) continue;
            auto& list = overlap[static_cast<std::size_t>(c)];
            auto it = std::find_if(list.begin(), list.end(), [e](const auto& p) { return p.first == e; });
            if (it == list.end()) list.emplace_back(e, 1);
            else ++it->second;
        }
    for (std::size_t c = 0; c < drawn.size(); ++c)
        if (!overlap[c].empty())
            drawn[c].match = std::max_element(overlap[c].begin(), overlap[c].end(), [](const auto& a, const auto& b) {
                                 return a.second < b.second;
                             })->first;
    Warn(drawn, where, seen, warnings);
    const std::vector<PillarRow> pillars = Pillars(drawn, fine, coarse, rast);
    return Text(pillars, Entries(drawn, fine, coarse));
}

} // namespace

DrawnSizes MeasureDrawnSizes(const BuiltModel& b)
{
    const Description& d = b.description;
    int k = 8;
    while (k > 1 && static_cast<long long>(b.numX) * b.numY * k * k > kMaxFineCells) k /= 2;
    DrawnSizes out;
    out.text.assign(d.steps.size(), std::vector<std::string>(d.seams.size()));
    for (std::size_t s = 1; s <= d.seams.size(); ++s) {
        SeamMeasure measure(b, static_cast<int>(s), k);
        std::set<std::string> seen;
        const std::string where = "seam \"" + d.seams[s - 1].name + "\"";
        for (std::size_t n = 0; n < d.steps.size(); ++n) {
            // A step that leaves the seam alone leaves its pillars as they were.
            bool changed = false;
            for (const Change& change : d.steps[n].changes)
                if (std::find(change.seams.begin(), change.seams.end(), static_cast<int>(s)) != change.seams.end()) {
                    measure.Apply(change);
                    changed = true;
                }
            if (!changed) continue;
            std::vector<std::string> warnings;
            out.text[n][s - 1] = measure.Measure(b.codes[n][s - 1], where, seen, warnings);
            for (std::string& w : warnings) out.warnings.push_back("step " + std::to_string(n + 1) + ", " + w);
        }
    }
    return out;
}

} // namespace tavisk::build

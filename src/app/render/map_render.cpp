#include "app/render/map_render.h"

#include "app/render/colour_scale.h"
#include "core/atomic_file.h"
#include "results/read_error.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include <algorithm>
#include <cmath>

// ---- Geometry ------------------------------------------------------------------------

MapGeometry::MapGeometry(double left, double top, double cellPixels, int nx, int ny, double originX,
                         double originY, double width)
    : m_left(left), m_top(top), m_cell(cellPixels), m_nx(nx), m_ny(ny), m_originX(originX), m_originY(originY),
      m_width(width)
{
}

QRectF MapGeometry::GridRect() const { return QRectF(m_left, m_top, m_nx * m_cell, m_ny * m_cell); }

std::optional<QPoint> MapGeometry::CellAt(QPointF point) const
{
    const double fx = (point.x() - m_left) / m_cell;
    const double fy = (point.y() - m_top) / m_cell;
    if (!(fx >= 0) || !(fy >= 0) || fx >= m_nx || fy >= m_ny) return std::nullopt;
    const int x = std::min(static_cast<int>(std::floor(fx)), m_nx - 1) + 1;
    const int rowFromTop = std::min(static_cast<int>(std::floor(fy)), m_ny - 1);
    return QPoint(x, m_ny - rowFromTop);
}

QPointF MapGeometry::CellCentre(int x, int y) const
{
    return QPointF(m_left + (x - 0.5) * m_cell, m_top + (m_ny - y + 0.5) * m_cell);
}

QPoint MapGeometry::CellCentrePixel(int x, int y) const
{
    const QPointF c = CellCentre(x, y);
    return QPoint(static_cast<int>(std::floor(c.x())), static_cast<int>(std::floor(c.y())));
}

QPointF MapGeometry::ModelToImage(double modelX, double modelY) const
{
    return QPointF(m_left + (modelX - m_originX) / m_width * m_cell,
                   m_top + (m_ny - (modelY - m_originY) / m_width) * m_cell);
}

QPointF MapGeometry::ImageToModel(QPointF point) const
{
    return QPointF(m_originX + (point.x() - m_left) / m_cell * m_width,
                   m_originY + (m_ny - (point.y() - m_top) / m_cell) * m_width);
}

void MapMapping::Add(MapGeometry geometry, std::shared_ptr<const MapData> data, MapRange range)
{
    m_panels.push_back(Panel{geometry, std::move(data), range});
}

std::optional<MapHit> MapMapping::HitTest(QPointF point) const
{
    for (int p = 0; p < Panels(); ++p) {
        const Panel& panel = m_panels[static_cast<std::size_t>(p)];
        const auto cell = panel.geometry.CellAt(point);
        if (!cell) continue;
        const MapData& d = *panel.data;
        MapHit hit;
        hit.panel = p;
        hit.x = cell->x();
        hit.y = cell->y();
        hit.value = d.Value(hit.x, hit.y);
        const QPointF model = panel.geometry.ImageToModel(point);
        hit.modelX = model.x();
        hit.modelY = model.y();
        hit.minedKnown = d.MinedKnown();
        hit.mined = d.Mined(hit.x, hit.y);
        hit.column = d.column;
        hit.unit = d.unit;
        return hit;
    }
    return std::nullopt;
}

// ---- Colours --------------------------------------------------------------------------

MapRange ColourRange(const MapData& map, const MapStyle& style)
{
    if (map.safetyFactor) return MapRange{0.0, style.safetyFactorMax > 1.0 ? style.safetyFactorMax : 3.0};
    if (map.difference) {
        // Centred on 0, so white is "no change" on every difference map.
        double largest = 0;
        for (double v : map.values)
            if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
        if (largest == 0) largest = 1;
        return MapRange{-largest, largest};
    }
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double v : map.values) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) return MapRange{0.0, 1.0};
    if (lo == hi) {
        // One value everywhere: a range around it, so the bar still has ticks.
        const double half = lo != 0.0 ? std::fabs(lo) * 0.5 : 0.5;
        return MapRange{lo - half, hi + half};
    }
    return MapRange{lo, hi};
}

QColor CellColour(const MapData& map, const MapRange& range, int x, int y, const MapStyle& style)
{
    const double v = map.Value(x, y);
    if (map.safetyFactor) {
        if (map.Mined(x, y)) return MinedColour();
        // The run writes 0 where no factor applies (gob, linear elastic
        // material, a pillar holding them); it is no failure.
        if (v == 0.0 || std::isnan(v)) return NoFactorColour();
        return SafetyFactorColour(v, style.safetyFactorMax > 1.0 ? style.safetyFactorMax : 3.0);
    }
    if (std::isnan(v)) return NoValueColour();
    if (map.difference) return DivergingColour((v - range.low) / (range.high - range.low));
    return Viridis((v - range.low) / (range.high - range.low));
}

// ---- Layout and drawing -------------------------------------------------------------------

namespace {

constexpr int kTickLength = 5;
constexpr int kBarGap = 16;
constexpr int kBarWidth = 18;
constexpr int kLegendRow = 20;
constexpr int kMinBarHeight = 160;
constexpr int kAxisDigits = 10;

struct Fonts {
    QFont title, subtitle, label, tick;
    Fonts()
    {
        title.setPixelSize(19);
        title.setBold(true);
        subtitle.setPixelSize(15);
        label.setPixelSize(13);
        tick.setPixelSize(12);
    }
};

struct LegendItem {
    enum Kind { Swatch, Outline, Note } kind;
    QColor colour;
    QString text;
};

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString ColumnTitle(const MapData& map)
{
    QString t = Utf8(map.column);
    if (map.plane > 0 && !t.startsWith(QStringLiteral("Off-seam"), Qt::CaseInsensitive))
        t = QStringLiteral("Off-seam ") + t;
    if (map.difference) t = QStringLiteral("Change in %1 since step %2").arg(t).arg(map.baseStep);
    return t;
}

QString SeamStep(const MapData& map)
{
    if (map.plane > 0) {
        QString z = TickText(map.planeZ, 10);
        if (!map.lengthUnit.empty()) z += QStringLiteral(" ") + Utf8(map.lengthUnit);
        return QStringLiteral("Off-seam plane %1 (Z = %2) \u00b7 Step %3").arg(map.plane).arg(z).arg(map.step);
    }
    return QStringLiteral("Seam %1 \u00b7 Step %2").arg(map.seam).arg(map.step);
}

QString AxisTitle(const char* axis, const MapData& map)
{
    QString t = QString::fromLatin1(axis);
    if (!map.lengthUnit.empty()) t += QStringLiteral(" (") + Utf8(map.lengthUnit) + QStringLiteral(")");
    return t;
}

std::vector<LegendItem> Legend(const MapData& map)
{
    std::vector<LegendItem> items;
    if (map.plane > 0)
        // Off an elastic plate over a stiff gob: not what the ground surface does.
        items.push_back({LegendItem::Note, QColor(), QStringLiteral("elastic plate: not a subsidence prediction")});
    if (map.MinedKnown()) {
        if (map.safetyFactor) items.push_back({LegendItem::Swatch, MinedColour(), QStringLiteral("mined out")});
        items.push_back({LegendItem::Outline, QColor(), QStringLiteral("mined-out outline")});
    }
    if (map.safetyFactor) {
        bool noFactor = false;
        for (int y = 1; y <= map.ny && !noFactor; ++y)
            for (int x = 1; x <= map.nx && !noFactor; ++x) {
                const double v = map.Value(x, y);
                noFactor = !map.Mined(x, y) && (v == 0.0 || std::isnan(v));
            }
        if (noFactor) items.push_back({LegendItem::Swatch, NoFactorColour(), QStringLiteral("no factor (0)")});
    } else if (std::any_of(map.values.begin(), map.values.end(), [](double v) { return std::isnan(v); })) {
        items.push_back({LegendItem::Swatch, NoValueColour(), QStringLiteral("no value")});
    }
    return items;
}

// The pixels a panel needs around its grid.
struct Margins {
    int top = 0, left = 0, right = 0, bottom = 0, legend = 0;
};

Margins PanelMargins(const MapData& map, const MapRange& range, const Fonts& fonts, bool subtitle)
{
    const QFontMetrics tick(fonts.tick), label(fonts.label), sub(fonts.subtitle);
    Margins m;
    m.top = (subtitle ? sub.height() + 10 : 0) + 10;

    const double extentY = map.ny * map.width;
    int yLabel = 0;
    for (double v : NiceTicks(map.originY, map.originY + extentY, 6))
        yLabel = std::max(yLabel, tick.horizontalAdvance(TickText(v, kAxisDigits)));
    m.left = 10 + label.height() + 8 + yLabel + 4 + kTickLength;

    int barLabel = 0;
    for (double v : NiceTicks(range.low, range.high, 8))
        barLabel = std::max(barLabel, tick.horizontalAdvance(TickText(v)));
    barLabel = std::max(barLabel, tick.horizontalAdvance(QStringLiteral("\u2265 ") + TickText(range.high)));
    int legendWidth = 0;
    const auto legend = Legend(map);
    for (const auto& item : legend) legendWidth = std::max(legendWidth, 22 + label.horizontalAdvance(item.text));
    m.right = std::max(kBarGap + kBarWidth + kTickLength + 4 + barLabel + 8 + label.height() + 10,
                       kBarGap + legendWidth + 10);
    m.legend = legend.empty() ? 0 : 10 + static_cast<int>(legend.size()) * kLegendRow;
    m.bottom = kTickLength + 4 + tick.height() + 6 + label.height() + 10;
    return m;
}

// The whole image for maps side by side: a header, then one panel per map.
struct Plan {
    QSize size;
    int header = 0;
    std::vector<QRect> panels;
};

int HeaderHeight(const Fonts& fonts, bool twoLines)
{
    return 12 + QFontMetrics(fonts.title).height() + (twoLines ? 4 + QFontMetrics(fonts.subtitle).height() : 0) + 6;
}

double CellPixels(double availW, double availH, int nx, int ny)
{
    double c = std::min(availW / nx, availH / ny);
    if (c >= 1.0) c = std::floor(c);
    return std::max(c, 1e-3);
}

Plan PlanImage(const std::vector<MapData>& maps, const std::vector<MapRange>& ranges, const MapStyle& style,
               const Fonts& fonts)
{
    Plan plan;
    const int n = static_cast<int>(maps.size());
    const bool multi = n > 1;
    plan.header = HeaderHeight(fonts, true);
    if (style.size.isValid() && !style.size.isEmpty()) {
        plan.size = style.size;
    } else {
        // Width fixed by the number of maps, height from the grid's shape.
        const int panelWidth = multi ? 640 : 1000;
        const double maxGrid = multi ? 620.0 : 760.0;
        int height = 0;
        for (int i = 0; i < n; ++i) {
            const MapData& m = maps[static_cast<std::size_t>(i)];
            const Margins mg = PanelMargins(m, ranges[static_cast<std::size_t>(i)], fonts, multi);
            const double c = CellPixels(panelWidth - mg.left - mg.right, maxGrid, m.nx, m.ny);
            const int gridH = static_cast<int>(std::ceil(m.ny * c));
            height = std::max(height, mg.top + std::max(gridH, kMinBarHeight + mg.legend) + mg.bottom);
        }
        plan.size = QSize(panelWidth * n, plan.header + height);
    }
    const int panelWidth = plan.size.width() / n;
    for (int i = 0; i < n; ++i)
        plan.panels.emplace_back(i * panelWidth, plan.header, panelWidth, plan.size.height() - plan.header);
    return plan;
}

void DrawCells(QImage& image, const MapData& map, const MapRange& range, const MapGeometry& g, const MapStyle& style)
{
    std::vector<QRgb> colours(static_cast<std::size_t>(map.nx) * static_cast<std::size_t>(map.ny));
    for (int y = 1; y <= map.ny; ++y)
        for (int x = 1; x <= map.nx; ++x) colours[map.Index(x, y)] = CellColour(map, range, x, y, style).rgb();

    const QRectF r = g.GridRect();
    const int x0 = std::max(0, static_cast<int>(std::floor(r.left())));
    const int x1 = std::min(image.width(), static_cast<int>(std::ceil(r.right())));
    const int y0 = std::max(0, static_cast<int>(std::floor(r.top())));
    const int y1 = std::min(image.height(), static_cast<int>(std::ceil(r.bottom())));
    // The element of each pixel column and row, by the pixel's centre.
    std::vector<int> cellX(static_cast<std::size_t>(std::max(0, x1 - x0)), 0);
    std::vector<int> cellY(static_cast<std::size_t>(std::max(0, y1 - y0)), 0);
    for (int px = x0; px < x1; ++px) {
        const auto c = g.CellAt(QPointF(px + 0.5, r.top() + 0.5 * g.CellPixels()));
        cellX[static_cast<std::size_t>(px - x0)] = c ? c->x() : 0;
    }
    for (int py = y0; py < y1; ++py) {
        const auto c = g.CellAt(QPointF(r.left() + 0.5 * g.CellPixels(), py + 0.5));
        cellY[static_cast<std::size_t>(py - y0)] = c ? c->y() : 0;
    }
    for (int py = y0; py < y1; ++py) {
        const int y = cellY[static_cast<std::size_t>(py - y0)];
        if (y == 0) continue;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = x0; px < x1; ++px) {
            const int x = cellX[static_cast<std::size_t>(px - x0)];
            if (x != 0) line[px] = colours[map.Index(x, y)];
        }
    }
}

// The edges between mined-out and other elements, and those of mined-out
// elements on the grid's border, as runs of whole edges.
std::vector<QLineF> OutlineSegments(const MapData& map, const MapGeometry& g)
{
    std::vector<QLineF> lines;
    auto mined = [&](int x, int y) { return x >= 1 && x <= map.nx && y >= 1 && y <= map.ny && map.Mined(x, y); };
    // Horizontal edges: line j lies between rows j and j + 1.
    for (int j = 0; j <= map.ny; ++j) {
        int runStart = 0;
        for (int x = 1; x <= map.nx + 1; ++x) {
            const bool edge = x <= map.nx && mined(x, j) != mined(x, j + 1);
            if (edge && runStart == 0) runStart = x;
            if (!edge && runStart != 0) {
                const QPointF a = g.ModelToImage(map.originX + (runStart - 1) * map.width, map.originY + j * map.width);
                const QPointF b = g.ModelToImage(map.originX + (x - 1) * map.width, map.originY + j * map.width);
                lines.emplace_back(a, b);
                runStart = 0;
            }
        }
    }
    // Vertical edges: line i lies between columns i and i + 1.
    for (int i = 0; i <= map.nx; ++i) {
        int runStart = 0;
        for (int y = 1; y <= map.ny + 1; ++y) {
            const bool edge = y <= map.ny && mined(i, y) != mined(i + 1, y);
            if (edge && runStart == 0) runStart = y;
            if (!edge && runStart != 0) {
                const QPointF a = g.ModelToImage(map.originX + i * map.width, map.originY + (runStart - 1) * map.width);
                const QPointF b = g.ModelToImage(map.originX + i * map.width, map.originY + (y - 1) * map.width);
                lines.emplace_back(a, b);
                runStart = 0;
            }
        }
    }
    return lines;
}

// A black line with a white halo: visible on the dark and the light end of
// every scale.
void DrawOutline(QPainter& p, const std::vector<QLineF>& lines, double cellPixels)
{
    if (lines.empty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (cellPixels >= 8) {
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    p.restore();
}

void DrawAxes(QPainter& p, const QRect& panel, const MapData& map, const MapGeometry& g, const Fonts& fonts)
{
    const QRectF r = g.GridRect();
    const QFontMetrics tick(fonts.tick), label(fonts.label);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.left() - 1, r.top() - 1, r.width() + 1, r.height() + 1));

    p.setFont(fonts.tick);
    const double x1 = map.originX + map.nx * map.width, y1 = map.originY + map.ny * map.width;
    const int xTicks = std::max(2, static_cast<int>(r.width() / 90));
    for (double v : NiceTicks(map.originX, x1, xTicks)) {
        const double px = g.ModelToImage(v, map.originY).x();
        p.drawLine(QPointF(px, r.bottom()), QPointF(px, r.bottom() + kTickLength));
        const QString t = TickText(v, kAxisDigits);
        const double w = tick.horizontalAdvance(t);
        p.drawText(QPointF(px - w / 2, r.bottom() + kTickLength + 2 + tick.ascent()), t);
    }
    const int yTicks = std::max(2, static_cast<int>(r.height() / 70));
    for (double v : NiceTicks(map.originY, y1, yTicks)) {
        const double py = g.ModelToImage(map.originX, v).y();
        p.drawLine(QPointF(r.left() - kTickLength, py), QPointF(r.left(), py));
        const QString t = TickText(v, kAxisDigits);
        const int w = tick.horizontalAdvance(t);
        p.drawText(QPointF(r.left() - kTickLength - 4 - w, py + tick.ascent() / 2.0 - 1), t);
    }

    p.setFont(fonts.label);
    const QString xt = AxisTitle("X", map);
    p.drawText(QPointF(r.center().x() - label.horizontalAdvance(xt) / 2.0,
                       r.bottom() + kTickLength + 4 + tick.height() + 6 + label.ascent()),
               xt);
    const QString yt = AxisTitle("Y", map);
    p.save();
    // Rotated to read upwards: the glyphs rise to the left of the baseline.
    p.translate(panel.left() + 10 + label.ascent(), r.center().y());
    p.rotate(-90);
    p.drawText(QPointF(-label.horizontalAdvance(yt) / 2.0, 0), yt);
    p.restore();
}

void DrawColourBar(QPainter& p, const MapData& map, const MapRange& range, const MapGeometry& g, const Fonts& fonts,
                   const Margins& m)
{
    const QRectF r = g.GridRect();
    const QFontMetrics tick(fonts.tick), label(fonts.label);
    const int barH = std::max(kMinBarHeight, static_cast<int>(r.height()) - m.legend);
    const QRect bar(static_cast<int>(std::round(r.right())) + kBarGap, static_cast<int>(std::round(r.top())),
                    kBarWidth, barH);

    // The bar, one row of pixels at a time from the top (the high end).
    for (int row = 0; row < bar.height(); ++row) {
        const double v = range.high - (range.high - range.low) * (row + 0.5) / bar.height();
        const double t = (v - range.low) / (range.high - range.low);
        const QColor c = map.safetyFactor ? SafetyFactorColour(v, range.high)
                         : map.difference ? DivergingColour(t)
                                          : Viridis(t);
        p.setPen(c);
        p.drawLine(bar.left(), bar.top() + row, bar.right(), bar.top() + row);
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar.adjusted(-1, -1, 0, 0));

    p.setFont(fonts.tick);
    int widest = 0;
    const int nTicks = std::max(2, bar.height() / 45);
    for (double v : NiceTicks(range.low, range.high, nTicks)) {
        const double py = bar.top() + (range.high - v) / (range.high - range.low) * bar.height();
        p.drawLine(QPointF(bar.right() + 1, py), QPointF(bar.right() + 1 + kTickLength, py));
        QString t = TickText(v);
        if (map.safetyFactor && v >= range.high) t = QStringLiteral("\u2265 ") + t;
        widest = std::max(widest, tick.horizontalAdvance(t));
        p.drawText(QPointF(bar.right() + kTickLength + 5, py + tick.ascent() / 2.0 - 1), t);
    }

    // The unit, along the bar.
    p.setFont(fonts.label);
    const QString unit = Utf8(map.unit);
    p.save();
    // Rotated to read downwards: the glyphs rise to the right of the baseline.
    p.translate(bar.right() + kTickLength + 5 + widest + 8 + label.descent(), bar.center().y());
    p.rotate(90);
    p.drawText(QPointF(-label.horizontalAdvance(unit) / 2.0, 0), unit);
    p.restore();

    // The legend below the bar.
    int y = bar.bottom() + 14;
    for (const LegendItem& item : Legend(map)) {
        const QRect sw(bar.left(), y, 14, 14);
        if (item.kind == LegendItem::Note) {
            p.setPen(Qt::black);
            p.drawText(QPointF(sw.left(), sw.top() + 7 + label.ascent() / 2.0 - 1), item.text);
            y += kLegendRow;
            continue;
        }
        if (item.kind == LegendItem::Swatch) {
            p.fillRect(sw, item.colour);
            p.setPen(QPen(Qt::black, 1));
            p.drawRect(sw.adjusted(0, 0, -1, -1));
        } else {
            p.fillRect(sw, QColor(0xF0, 0xF0, 0xF0));
            std::vector<QLineF> box = {QLineF(sw.left() + 2, sw.top() + 2, sw.right() - 2, sw.top() + 2),
                                       QLineF(sw.right() - 2, sw.top() + 2, sw.right() - 2, sw.bottom() - 2),
                                       QLineF(sw.right() - 2, sw.bottom() - 2, sw.left() + 2, sw.bottom() - 2),
                                       QLineF(sw.left() + 2, sw.bottom() - 2, sw.left() + 2, sw.top() + 2)};
            DrawOutline(p, box, 8);
        }
        p.setPen(Qt::black);
        p.drawText(QPointF(sw.right() + 8, sw.top() + 7 + label.ascent() / 2.0 - 1), item.text);
        y += kLegendRow;
    }
}

struct PanelPlan {
    QRect panel;
    Margins margins;
    MapGeometry geometry;
};

// Where the grid of a map goes in its panel: the largest square cells that
// fit (whole pixels when they are at least one pixel), centred.
PanelPlan PlanPanel(const QRect& panel, const MapData& map, const MapRange& range, const Fonts& fonts, bool subtitle)
{
    PanelPlan plan;
    plan.panel = panel;
    plan.margins = PanelMargins(map, range, fonts, subtitle);
    const Margins& m = plan.margins;
    const double availW = std::max(1, panel.width() - m.left - m.right);
    const double availH = std::max(1, panel.height() - m.top - m.bottom);
    const double cell = CellPixels(availW, availH, map.nx, map.ny);
    const double gridW = map.nx * cell, gridH = map.ny * cell;
    const double used = std::max(gridH, 1.0 * kMinBarHeight + m.legend);
    const double left = panel.left() + m.left + std::floor((availW - gridW) / 2);
    const double top = panel.top() + m.top + std::floor(std::max(0.0, availH - used) / 2);
    plan.geometry = MapGeometry(left, top, cell, map.nx, map.ny, map.originX, map.originY, map.width);
    return plan;
}

// Labels over the cells: black text on a white halo, readable on any colour.
void DrawLabels(QPainter& p, const MapGeometry& g, const std::vector<MapLabel>& labels, const Fonts& fonts)
{
    p.setFont(fonts.tick);
    const QFontMetrics fm(fonts.tick);
    for (const MapLabel& l : labels) {
        const QPointF c = g.ModelToImage(l.modelX, l.modelY);
        const QStringList lines = Utf8(l.text).split(QLatin1Char('\n'));
        const double h = fm.height() * lines.size();
        double top = c.y() - h / 2;
        for (const QString& line : lines) {
            const double w = fm.horizontalAdvance(line);
            const QRectF box(c.x() - w / 2 - 2, top, w + 4, fm.height());
            p.fillRect(box, QColor(255, 255, 255, 200));
            p.setPen(Qt::black);
            p.drawText(QPointF(c.x() - w / 2, top + fm.ascent()), line);
            top += fm.height();
        }
    }
}

void DrawPanelDecorations(QPainter& p, const PanelPlan& plan, const MapData& map, const MapRange& range,
                          const Fonts& fonts, bool subtitle, const MapStyle& style)
{
    const QRect& panel = plan.panel;
    if (subtitle) {
        p.setFont(fonts.subtitle);
        p.setPen(Qt::black);
        const QFontMetrics fm(fonts.subtitle);
        const QString t = fm.elidedText(ColumnTitle(map), Qt::ElideRight, panel.width() - 20);
        p.drawText(QPointF(panel.center().x() - fm.horizontalAdvance(t) / 2.0, panel.top() + 8 + fm.ascent()), t);
    }
    DrawOutline(p, OutlineSegments(map, plan.geometry), plan.geometry.CellPixels());
    DrawLabels(p, plan.geometry, style.labels, fonts);
    DrawAxes(p, panel, map, plan.geometry, fonts);
    DrawColourBar(p, map, range, plan.geometry, fonts, plan.margins);
}

} // namespace

namespace {

// A band across the middle of the picture, so that no copy of it can be
// taken for a verified result.
void DrawWarning(QPainter& p, const QSize& size, const QString& text, const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int width = size.width();
    const QRect box(10, size.height() / 2 - fm.height(), width - 20, 2 * fm.height());
    p.fillRect(box, QColor(255, 240, 160, 235));
    p.setPen(QPen(QColor(190, 0, 0), 2));
    p.drawRect(box);
    p.setFont(bold);
    p.drawText(box, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, box.width() - 10));
}

} // namespace

RenderedMap RenderMaps(const std::vector<MapData>& maps, const MapStyle& style)
{
    RenderedMap out;
    if (maps.empty()) return out;
    const Fonts fonts;
    std::vector<MapRange> ranges;
    for (const MapData& m : maps) ranges.push_back(ColourRange(m, style));
    const Plan plan = PlanImage(maps, ranges, style, fonts);

    const bool subtitles = maps.size() > 1;
    std::vector<PanelPlan> panels;
    for (std::size_t i = 0; i < maps.size(); ++i)
        panels.push_back(PlanPanel(plan.panels[i], maps[i], ranges[i], fonts, subtitles));

    out.image = QImage(plan.size, QImage::Format_RGB32);
    out.image.fill(Qt::white);
    // The cells first, pixel by pixel, so that every pixel has exactly the
    // colour of the element the mapping names for it.
    for (std::size_t i = 0; i < maps.size(); ++i) DrawCells(out.image, maps[i], ranges[i], panels[i].geometry, style);

    QPainter p(&out.image);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // Header: the model title, then seam and step (and the column of a single map).
    const MapData& first = maps.front();
    const QFontMetrics tf(fonts.title), sf(fonts.subtitle);
    const int width = plan.size.width();
    const QString title = tf.elidedText(Utf8(first.modelTitle), Qt::ElideRight, width - 40);
    p.setPen(Qt::black);
    p.setFont(fonts.title);
    p.drawText(QPointF((width - tf.horizontalAdvance(title)) / 2.0, 12 + tf.ascent()), title);
    QString second = SeamStep(first);
    if (!subtitles) second += QStringLiteral(" \u00b7 ") + ColumnTitle(first);
    second = sf.elidedText(second, Qt::ElideRight, width - 40);
    p.setFont(fonts.subtitle);
    p.drawText(QPointF((width - sf.horizontalAdvance(second)) / 2.0, 12 + tf.height() + 4 + sf.ascent()), second);

    for (std::size_t i = 0; i < maps.size(); ++i) {
        DrawPanelDecorations(p, panels[i], maps[i], ranges[i], fonts, subtitles, style);
        out.mapping.Add(panels[i].geometry, std::make_shared<const MapData>(maps[i]), ranges[i]);
    }
    if (!style.warning.empty()) DrawWarning(p, plan.size, Utf8(style.warning), fonts.subtitle);
    p.end();
    return out;
}

RenderedMap RenderMap(const MapData& map, const MapStyle& style) { return RenderMaps({map}, style); }

void SaveMapPng(const QImage& image, const std::string& path) { SaveMapPicture(image, path, "png"); }

std::string MapPictureFormat(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    const std::string ext = ToLower(path.substr(dot + 1));
    if (ext == "png") return "png";
    if (ext == "jpg" || ext == "jpeg") return "jpeg";
    if (ext == "pdf") return "pdf";
    if (ext == "svg") return "svg";
    return {};
}

void SaveMapPicture(const QImage& image, const std::string& path, const std::string& formatOverride)
{
    const std::string format = formatOverride.empty() ? MapPictureFormat(path) : formatOverride;
    if (format.empty())
        throw ResultError("cannot tell the picture format of " + path +
                    ": name it .png, .jpg (or .jpeg), .pdf or .svg");
    if (image.isNull()) throw ResultError("there is no picture to save as " + path);
    // Encoded in memory, then written through a temporary file renamed into
    // place: a picture that cannot be written leaves the previous one.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == "png" || format == "jpeg") {
        QImageWriter writer(&buffer, format.c_str());
        if (format == "jpeg") writer.setQuality(95);
        if (!writer.write(image))
            throw ResultError("cannot write the picture " + path + " (" + writer.errorString().toStdString() + ")");
    } else if (format == "pdf") {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QSizeF(image.width(), image.height()), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&pdf)) throw ResultError("cannot write the picture " + path);
        const QRect page = painter.viewport();
        painter.drawImage(QRect(0, 0, page.width(), page.height()), image);
        painter.end();
    } else {
        // SVG: the picture as a PNG inside an SVG page of the same size.
        QByteArray png;
        QBuffer pngBuffer(&png);
        pngBuffer.open(QIODevice::WriteOnly);
        image.save(&pngBuffer, "PNG");
        bytes = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(image.width()) +
                "\" height=\"" + QByteArray::number(image.height()) + "\" viewBox=\"0 0 " +
                QByteArray::number(image.width()) + " " + QByteArray::number(image.height()) + "\">\n" +
                "<image width=\"" + QByteArray::number(image.width()) + "\" height=\"" +
                QByteArray::number(image.height()) + "\" href=\"data:image/png;base64," + png.toBase64() +
                "\"/>\n</svg>\n";
    }
    if (const std::string why = WriteFileAtomically(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        !why.empty())
        throw ResultError("cannot write the picture: " + why);
}

#include "app/render/code_map.h"

#include <QColor>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cstdio>

unsigned CodeColour(char code)
{
    if (code == '1') return 0xff303030u;
    // Twelve distinct hues, then the same hues lighter and darker, so that
    // neighbouring letters (rib, ring 2, core ...) differ clearly.
    static const unsigned kPalette[12] = {0xffe6194b, 0xff3cb44b, 0xffffe119, 0xff4363d8, 0xfff58231, 0xff911eb4,
                                          0xff46f0f0, 0xfff032e6, 0xffbcf60c, 0xfffabebe, 0xff008080, 0xff9a6324};
    const int k = (code >= 'A' && code <= 'Z') ? code - 'A' : (code >= 'a' && code <= 'z') ? code - 'a' + 26 : 0;
    QColor c = QColor::fromRgba(kPalette[k % 12]);
    if (k / 12 == 1) c = c.lighter(140);
    else if (k / 12 == 2) c = c.darker(150);
    else if (k / 12 >= 3) c = c.lighter(180);
    return c.rgba();
}

QImage RenderCodeMap(const CodeMap& map) { return DrawCodeMap(map).image; }

RenderedCodeMap DrawCodeMap(const CodeMap& map)
{
    const int legendWidth = 260, margin = 50, titleHeight = 40;
    const double cell = std::max(1.0, std::min(900.0 / map.nx, 700.0 / map.ny));
    const int gridW = static_cast<int>(cell * map.nx + 0.5), gridH = static_cast<int>(cell * map.ny + 0.5);
    const int rows = static_cast<int>(map.legend.size());
    const int height = std::max(gridH + titleHeight + 2 * margin, titleHeight + margin + 22 * rows + margin);
    RenderedCodeMap out;
    QImage& image = out.image;
    image = QImage(gridW + 2 * margin + legendWidth, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const double left = margin, top = titleHeight + margin / 2.0;
    out.geometry = MapGeometry(left, top, cell, map.nx, map.ny, map.originX, map.originY, map.elementWidth);
    for (int x = 1; x <= map.nx; ++x)
        for (int y = 1; y <= map.ny; ++y)
            p.fillRect(QRectF(left + (x - 1) * cell, top + (map.ny - y) * cell, cell, cell),
                       QColor::fromRgba(CodeColour(map.At(x, y))));
    p.setPen(Qt::black);
    p.drawRect(QRectF(left, top, gridW, gridH));
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    p.drawText(QRectF(0, 4, image.width(), titleHeight - 8), Qt::AlignCenter, QString::fromStdString(map.title));
    char text[160];
    std::snprintf(text, sizeof text, "x %g to %g, y %g to %g %s (%d x %d elements of %g %s)", map.originX,
                  map.originX + map.nx * map.elementWidth, map.originY, map.originY + map.ny * map.elementWidth,
                  map.lengthUnit.c_str(), map.nx, map.ny, map.elementWidth, map.lengthUnit.c_str());
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(QRectF(left, top + gridH + 4, gridW + legendWidth, 20), Qt::AlignLeft, text);
    const double lx = left + gridW + 20;
    for (int i = 0; i < rows; ++i) {
        const auto& entry = map.legend[static_cast<std::size_t>(i)];
        const QRectF swatch(lx, top + 22 * i, 16, 16);
        p.fillRect(swatch, QColor::fromRgba(CodeColour(entry.code)));
        p.drawRect(swatch);
        const std::string label = (entry.code == '1' ? std::string("1") : std::string(1, entry.code)) + "  " + entry.name;
        p.drawText(QRectF(lx + 24, top + 22 * i, legendWidth - 30, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(label));
    }
    p.end();
    return out;
}

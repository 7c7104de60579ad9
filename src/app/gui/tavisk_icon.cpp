#include "app/gui/tavisk_icon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap PaintTaviskIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 64 x 64 canvas, scaled to the requested size.
    p.scale(size / 64.0, size / 64.0);

    QPainterPath frame;
    frame.addRoundedRect(QRectF(2, 2, 60, 60), 9, 9);
    p.setClipPath(frame);

    // Rock layers, lighter near the surface.
    const QColor layers[] = {QColor(0xe6, 0xc8, 0x8f), QColor(0xd4, 0xaa, 0x6a), QColor(0xc2, 0x93, 0x56),
                             QColor(0xae, 0x80, 0x4a)};
    const double tops[] = {0, 14, 24, 34};
    for (int k = 0; k < 4; ++k) p.fillRect(QRectF(0, tops[k], 64, 64 - tops[k]), layers[k]);
    p.setPen(QPen(QColor(0x7a, 0x55, 0x2c), 0.8));
    for (double y : {14.0, 24.0, 34.0}) p.drawLine(QPointF(0, y), QPointF(64, y));

    // The coal seam.
    const double seamTop = 38, seamBottom = 49;
    p.fillRect(QRectF(0, seamTop, 64, seamBottom - seamTop), QColor(0x1c, 0x1c, 0x1c));
    // Floor below it.
    p.fillRect(QRectF(0, seamBottom, 64, 64 - seamBottom), QColor(0x96, 0x6d, 0x3e));

    // Two mined rooms; their roof sags into the opening.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xf2, 0xee));
    for (double left : {13.0, 37.0}) {
        const double right = left + 14;
        QPainterPath room;
        room.moveTo(left, seamTop);
        room.quadTo((left + right) / 2, seamTop + 7, right, seamTop);
        room.lineTo(right, seamBottom);
        room.lineTo(left, seamBottom);
        room.closeSubpath();
        p.drawPath(room);
    }

    // The overburden load: three red arrows pointing down at the pillars.
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    for (double x : {8.0, 32.0, 56.0}) {
        p.fillRect(QRectF(x - 1.6, 5, 3.2, 13), QColor(0xc6, 0x28, 0x28));
        QPainterPath head;
        head.moveTo(x - 5, 17);
        head.lineTo(x + 5, 17);
        head.lineTo(x, 25);
        head.closeSubpath();
        p.drawPath(head);
    }

    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x3a, 0x2a, 0x18), 1.6));
    p.drawPath(frame);
    p.end();
    return pixmap;
}

QIcon TaviskIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(PaintTaviskIcon(size));
    return icon;
}

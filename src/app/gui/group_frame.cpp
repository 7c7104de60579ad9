/*
 * Replaces the whole painting of a group box: two offset rectangles first, then the title over
 * them. The order matters, because the title's background has to cover the frame line behind it.
 */
#include "app/gui/group_frame.h"

#include <QFontMetrics>
#include <QPainter>

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void GroupFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics metrics(font());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;

    // Etched frame: a dark line with a light line inside and below it.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    p.setPen(palette().color(group, QPalette::Mid));
    p.drawRect(frame);
    p.setPen(palette().color(group, QPalette::Light));
    // The frame was made 2 pixels smaller at the right and bottom so that this shifted copy still
    // falls inside the widget.
    p.drawRect(frame.translated(1, 1));

    if (title().isEmpty()) return;
    const int gap = 2;
    const QRect textRect(metrics.averageCharWidth(), 0, metrics.horizontalAdvance(title()) + 2 * gap,
                         metrics.height());
    // Blanks the top line behind the title, with 2 pixels to spare on either side.
    p.fillRect(textRect, palette().color(group, QPalette::Window));
    p.setPen(palette().color(group, QPalette::WindowText));
    p.drawText(textRect, Qt::AlignCenter, title());
}

#include "app/render/profile_plot.h"

#include "app/render/colour_scale.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString WithUnit(const std::string& what, const std::string& unit)
{
    return Utf8(what) + (unit.empty() ? QString() : QStringLiteral(" (") + Utf8(unit) + QStringLiteral(")"));
}

// Reference lines, dashed grey, each labelled at its end inside the plot.
template <class X, class Y>
void DrawMarks(QPainter& painter, const std::vector<ProfileMark>& marks, const QRectF& plot, double lo, double hi,
               X px, Y py, const QFont& font)
{
    painter.setFont(font);
    const QFontMetrics kf(font);
    int row = 0;
    for (const ProfileMark& m : marks) {
        painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5, Qt::DashLine));
        const QString label = Utf8(m.label);
        if (m.vertical) {
            const double x = px(m.at);
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            painter.setPen(QColor(0x33, 0x33, 0x33));
            // Staggered, so labels of lines close together stay readable.
            const double y = plot.top() + 4 + kf.ascent() + (row++ % 3) * (kf.height() + 2);
            const double w = kf.horizontalAdvance(label);
            const double left = x + 4 + w <= plot.right() ? x + 4 : x - 4 - w;
            painter.drawText(QPointF(left, y), label);
        } else if (m.at >= lo && m.at <= hi) {
            const double y = py(m.at);
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter.setPen(QColor(0x33, 0x33, 0x33));
            painter.drawText(QPointF(plot.right() - 4 - kf.horizontalAdvance(label), y - 4), label);
        }
    }
}

} // namespace

QColor CurveColour(int i)
{
    // Okabe and Ito's palette, told apart with the common colour-vision deficiencies.
    static const QRgb kColours[] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0xE69F00, 0x56B4E9, 0x000000, 0xF0E442};
    return QColor::fromRgb(kColours[static_cast<std::size_t>(i) % (sizeof kColours / sizeof kColours[0])]);
}

QImage RenderProfile(const Profile& p, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont title, label, tick;
    title.setPixelSize(19);
    title.setBold(true);
    label.setPixelSize(14);
    tick.setPixelSize(12);
    const QFontMetrics tf(title), lf(label), kf(tick);

    // The value range over every step, with ticks.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const ProfileSample& s : p.samples)
        for (double v : s.values)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    if (lo > hi) lo = 0, hi = 1;
    if (lo == hi) {
        const double half = lo != 0 ? std::fabs(lo) * 0.5 : 0.5;
        lo -= half;
        hi += half;
    }
    for (const ProfileMark& m : p.marks)
        if (!m.vertical) lo = std::min(lo, m.at), hi = std::max(hi, m.at);
    // A little room above and below, so peaks are not cut by the frame.
    const double pad = 0.04 * (hi - lo);
    lo -= pad;
    hi += pad;
    // Distances run from the first sample (0 for a line from its start).
    const double first = p.samples.empty() ? 0.0 : p.samples.front().distance;
    const double total = p.samples.empty() ? 1.0 : std::max(p.samples.back().distance - first, 1e-300);
    const std::vector<double> yTicks = NiceTicks(lo, hi, 7);
    const std::vector<double> xTicks = NiceTicks(first, first + total, 9);
    int yTickWidth = 0;
    for (double v : yTicks) yTickWidth = std::max(yTickWidth, kf.horizontalAdvance(TickText(v)));

    const int legendWidth = 110;
    const QRectF plot(20 + lf.height() + 10 + yTickWidth + 8, 20 + tf.height() + lf.height() + 20,
                      size.width() - (20 + lf.height() + 10 + yTickWidth + 8) - legendWidth - 20,
                      size.height() - (20 + tf.height() + lf.height() + 20) - (kf.height() + lf.height() + 30));
    auto px = [&](double d) { return plot.left() + (d - first) / total * plot.width(); };
    auto py = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };

    // Titles.
    painter.setPen(Qt::black);
    painter.setFont(title);
    const QString t = tf.elidedText(Utf8(p.modelTitle), Qt::ElideRight, size.width() - 40);
    painter.drawText(QPointF((size.width() - tf.horizontalAdvance(t)) / 2.0, 14 + tf.ascent()), t);
    painter.setFont(label);
    QString sub = !p.subtitle.empty() ? Utf8(p.subtitle)
                : p.plane > 0 ? QStringLiteral("Off-seam plane %1").arg(p.plane) : QStringLiteral("Seam %1").arg(p.seam);
    if (p.subtitle.empty()) sub += QStringLiteral(" \u00b7 profile of ") + Utf8(p.column);
    if (!p.samples.empty() && p.subtitle.empty())
        sub += QStringLiteral(" from (%1, %2) to (%3, %4)")
                   .arg(TickText(p.samples.front().x, 10), TickText(p.samples.front().y, 10),
                        TickText(p.samples.back().x, 10), TickText(p.samples.back().y, 10));
    sub = lf.elidedText(sub, Qt::ElideRight, size.width() - 40);
    painter.drawText(QPointF((size.width() - lf.horizontalAdvance(sub)) / 2.0, 18 + tf.height() + lf.ascent()), sub);

    // Grid lines and ticks.
    painter.setFont(tick);
    for (double v : yTicks) {
        painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
        painter.drawLine(QPointF(plot.left(), py(v)), QPointF(plot.right(), py(v)));
        painter.setPen(Qt::black);
        const QString s = TickText(v);
        painter.drawText(QPointF(plot.left() - 6 - kf.horizontalAdvance(s), py(v) + kf.ascent() / 2.0 - 1), s);
    }
    for (double d : xTicks) {
        painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
        painter.drawLine(QPointF(px(d), plot.top()), QPointF(px(d), plot.bottom()));
        painter.setPen(Qt::black);
        const QString s = TickText(d, 10);
        painter.drawText(QPointF(px(d) - kf.horizontalAdvance(s) / 2.0, plot.bottom() + 6 + kf.ascent()), s);
    }
    if (lo < 0 && hi > 0) {
        painter.setPen(QPen(QColor(0x88, 0x88, 0x88), 1));
        painter.drawLine(QPointF(plot.left(), py(0)), QPointF(plot.right(), py(0)));
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    // Axis labels.
    painter.setFont(label);
    const QString xl = WithUnit(p.distanceLabel.empty() ? "Distance along the line" : p.distanceLabel, p.lengthUnit);
    painter.drawText(QPointF(plot.center().x() - lf.horizontalAdvance(xl) / 2.0, plot.bottom() + 10 + kf.height() + lf.ascent()), xl);
    const QString yl = WithUnit(p.column, p.unit);
    painter.save();
    painter.translate(20 + lf.ascent(), plot.center().y());
    painter.rotate(-90);
    painter.drawText(QPointF(-lf.horizontalAdvance(yl) / 2.0, 0), yl);
    painter.restore();

    // One curve per step.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
        QPainterPath path;
        bool started = false;
        for (const ProfileSample& s : p.samples) {
            const double v = s.values[k];
            if (!std::isfinite(v)) {
                started = false;
                continue;
            }
            const QPointF pt(px(s.distance), py(v));
            if (started) path.lineTo(pt);
            else path.moveTo(pt);
            started = true;
        }
        painter.setPen(QPen(CurveColour(static_cast<int>(k)), 2));
        painter.drawPath(path);
    }
    DrawMarks(painter, p.marks, plot, lo, hi, px, py, tick);
    painter.setClipping(false);

    // Legend.
    painter.setFont(label);
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
        const double y = plot.top() + 10 + static_cast<double>(k) * (lf.height() + 4);
        painter.setPen(QPen(CurveColour(static_cast<int>(k)), 3));
        painter.drawLine(QPointF(plot.right() + 14, y), QPointF(plot.right() + 40, y));
        painter.setPen(Qt::black);
        const QString name = k < p.curveLabels.size() ? Utf8(p.curveLabels[k]) : QStringLiteral("Step %1").arg(p.steps[k]);
        painter.drawText(QPointF(plot.right() + 46, y + lf.ascent() / 2.0 - 1), lf.elidedText(name, Qt::ElideRight, legendWidth - 30));
    }
    painter.end();
    return image;
}

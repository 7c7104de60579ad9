/*
 * Converts dialog units to pixels from two base sizes measured on a font. FitText and
 * KeepProportions alter those bases, so they must run before X, Y or Rect is used for placing
 * controls.
 */
#include "app/gui/dialog_units.h"

#include <QFontMetrics>
#include <QString>

#include <cmath>

namespace {
// units * base / divisor, rounded to the nearest pixel.
int Scale(int units, int base, int divisor)
{
    return static_cast<int>(std::lround(static_cast<double>(units) * base / divisor));
}
} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The mean of the 52 advances, rounded.
    m_baseX = (alphabet / 26 + 1) / 2;
    m_baseY = metrics.height();
    // Bases of at least 1 keep the division in KeepProportions valid and let FitText start from a
    // usable width.
    if (m_baseX < 1) m_baseX = 1;
    if (m_baseY < 1) m_baseY = 1;
    m_fontBaseX = m_baseX;
}

void DialogUnits::FitText(const QFont& font, const QString& text, int widthUnits, int paddingPixels)
{
    // With a width of zero or less, X would never grow and the loop below would not end. Example:
    // base 7 gives 40 units 70 pixels; if 75 are needed, the base becomes 8.
    if (widthUnits <= 0) return;
    const int needed = QFontMetrics(font).horizontalAdvance(text) + paddingPixels;
    // Smallest base with X(widthUnits) >= needed.
    while (X(widthUnits) < needed) ++m_baseX;
}

void DialogUnits::KeepProportions()
{
    m_baseY = static_cast<int>(std::lround(static_cast<double>(m_baseY) * m_baseX / m_fontBaseX));
    // Recording the new base makes a second call without further widening change nothing.
    m_fontBaseX = m_baseX;
}

int DialogUnits::X(int units) const { return Scale(units, m_baseX, 4); }

int DialogUnits::Y(int units) const { return Scale(units, m_baseY, 8); }

QRect DialogUnits::Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }

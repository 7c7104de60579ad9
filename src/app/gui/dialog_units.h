// Dialog units: the window's controls are placed in units of the dialog font,
// so that the layout keeps its proportions whatever font the desktop uses.
// A horizontal unit is a quarter of the font's average character width (the
// mean advance of A-Z and a-z), a vertical unit an eighth of its height;
// FitText may widen the units so that given texts fit.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    // Widens the horizontal unit, if need be, so that `text` in this font
    // plus `paddingPixels` fits in `widthUnits`: a desktop font that is wide
    // for its average character must not cut the labels short.
    void FitText(const QFont& font, const QString& text, int widthUnits, int paddingPixels = 0);

    // After FitText: widens the vertical unit in the same ratio as the
    // horizontal one was widened, so that the layout keeps its proportions.
    void KeepProportions();

    int BaseWidth() const { return m_baseX; }
    int BaseHeight() const { return m_baseY; }

    int X(int units) const;
    int Y(int units) const;
    // The rectangle of a control at (x, y) with size w x h, all in dialog units.
    QRect Rect(int x, int y, int w, int h) const;

private:
    int m_baseX;
    int m_baseY;
    int m_fontBaseX; // the horizontal unit of the font, before FitText
};

// Colour scales of the result maps.
//
// Ordinary columns use viridis: its lightness rises steadily from dark
// purple to yellow and it stays readable for the common forms of colour
// blindness and in grey print.  Safety factors use a diverging red-blue scale
// with its neutral colour at 1, so elements below 1 stand out in red; it is
// clamped at a maximum (3 by default) above which every element is the same
// deep blue.
#pragma once

#include <QColor>
#include <QString>

#include <vector>

// Viridis at t in [0, 1] (clamped): piecewise linear between ten published
// control points (#440154 at 0 ... #FDE725 at 1).
QColor Viridis(double t);

// The safety-factor scale: deep red near 0, light red just below 1, neutral
// near-white at 1, deepening blue up to `maxFactor` and beyond.  Negative
// factors take the colour of 0.  (The run writes a factor of exactly 0 where
// no factor applies; maps draw those in NoFactorColour.)
QColor SafetyFactorColour(double factor, double maxFactor);

// The scale of changes: blue at 0 (the largest decrease), white at 0.5 (no
// change), red at 1 (the largest increase); t is clamped to [0, 1].
QColor DivergingColour(double t);

// Colours for elements that have no colour of the scale.
QColor MinedColour();    // mined-out elements on a safety-factor map
QColor NoFactorColour(); // safety factors of 0 (none applies) or not a number
QColor NoValueColour();  // other values that are not numbers

// Round tick values ("nice" steps of 1, 2 or 5 times a power of ten) inside
// [lo, hi], at most about `maxTicks` of them.
std::vector<double> NiceTicks(double lo, double hi, int maxTicks);
// A tick value as text: at most `digits` significant digits, no rounding
// noise ("0.3", not "0.30000000000000004").  Colour bars use 6 ("2.5e+07"),
// axes 10, so that coordinates far from the datum stay whole numbers.
QString TickText(double value, int digits = 6);

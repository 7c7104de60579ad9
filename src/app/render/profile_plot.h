// A profile drawn as a line plot with Qt's painter: distance along the line
// on the horizontal axis, the column on the vertical one (both labelled with
// their units), one curve per step with a legend.  Needs a QGuiApplication,
// like the maps (map_render.h).
#pragma once

#include "results/profile_line.h"

#include <QImage>
#include <QSize>

QImage RenderProfile(const Profile& profile, QSize size = QSize(960, 600));

// The colour of curve i (a palette readable on white, then repeated).
QColor CurveColour(int i);

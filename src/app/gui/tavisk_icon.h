// The program's icon, painted in code: a cross-section through the ground
// with layered rock, a black coal seam with two mined rooms whose roof sags,
// and the overburden load pressing down on it.
#pragma once

#include <QIcon>
#include <QPixmap>

// The icon painted at size x size pixels.
QPixmap PaintTaviskIcon(int size);

// The icon at the usual sizes (16 to 256 pixels).
QIcon TaviskIcon();

// The material map of a model before any run: every element of one seam at
// one step in the colour of its material, mined-out elements dark, with a
// legend of the material names and the grid's extent in model coordinates.
#pragma once

#include "app/render/map_render.h"

#include <QImage>

#include <ostream>
#include <string>
#include <vector>

struct CodeMap {
    std::string title;           // e.g. the model title, seam and step
    int nx = 0, ny = 0;
    double originX = 0, originY = 0, elementWidth = 0; // in `lengthUnit`
    std::string lengthUnit;
    std::string codes;           // nx x ny codes, row y = NY first, x = 1..NX in each row
    struct Entry {
        char code;
        std::string name;
    };
    std::vector<Entry> legend;   // in code order; '1' for mined out
    char At(int x, int y) const { return codes[static_cast<std::size_t>(ny - y) * nx + (x - 1)]; }
};

// The colour of a code: a fixed colour per material letter, dark grey for
// mined out.
unsigned CodeColour(char code);

// The picture and where its cells lie (for what is under a pointer).
struct RenderedCodeMap {
    QImage image;
    MapGeometry geometry;
};

// Draws the map (needs a QGuiApplication for text).
RenderedCodeMap DrawCodeMap(const CodeMap& map);
QImage RenderCodeMap(const CodeMap& map);

// Draws the map and saves it as PNG at `outputPath` (with an offscreen
// QGuiApplication when the process has none; plot_command.cpp); writes the
// path to `out`.  Returns 0, or 1 with a message on `err`.
int RunCodePlotCommand(const CodeMap& map, const std::string& outputPath, std::ostream& out, std::ostream& err);

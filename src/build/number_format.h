// Numbers as the builder prints them in its summary and messages.
#pragma once

#include <cstdio>
#include <string>

namespace tavisk::build {

// Four significant digits: enough to compare a drawn with a rasterised size
// or to recognise a value, short enough for a table row.
inline std::string Fmt(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

} // namespace tavisk::build

// Numbers as the builder and the design outputs print them in their
// summaries, messages and tables.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tavisk {

// Four significant digits: enough to compare a drawn with a rasterised size
// or to recognise a value, short enough for a table row.
inline std::string Fmt(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// A coordinate (or any position) in full, never in exponent form: a plan in
// state-plane or national-grid coordinates has positions of six or seven
// digits, and "5.001e+05" would put every pillar of it at one place.  At
// most three decimals, trailing zeros dropped.  `grouped` puts a blank
// between the thousands of a whole part of five or more digits, for text
// people read (1 851 237.5); tables and CSV files take plain digits
// (1851237.5).  Not-a-number and infinities print as "nan" and "inf".
inline std::string FullNumber(double v, bool grouped)
{
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char text[400];
    std::snprintf(text, sizeof text, "%.3f", v);
    std::string s = text;
    const std::size_t dot = s.find('.');
    std::size_t end = s.size();
    while (end > dot + 1 && s[end - 1] == '0') --end;
    if (end == dot + 1) end = dot;
    s.resize(end);
    if (s == "-0") s = "0";
    if (!grouped) return s;
    const std::size_t first = s[0] == '-' ? 1 : 0;
    const std::size_t whole = std::min(s.find('.'), s.size()) - first;
    if (whole < 5) return s;
    std::string out = s.substr(0, first);
    for (std::size_t i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0) out += ' ';
        out += s[first + i];
    }
    return out + s.substr(first + whole);
}

// A coordinate for a message or a summary (grouped), and for a CSV file.
inline std::string CoordText(double v) { return FullNumber(v, true); }
inline std::string CoordCsv(double v) { return FullNumber(v, false); }

} // namespace tavisk

#include "input/comma_field.h"

#include <climits>
#include <cstdlib>

std::string CommaField(const std::string& line, int n)
{
    if (n < 0) return {};
    std::size_t pos = 0;
    const std::size_t size = line.size();
    auto atLineEnd = [&](std::size_t i) { return i >= size || line[i] == '\n' || line[i] == '\r'; };
    // Skip n commas.
    for (int commas = 0; commas < n; ++commas) {
        while (!atLineEnd(pos) && line[pos] != ',') ++pos;
        if (atLineEnd(pos)) return {};
        ++pos; // past the comma
    }
    std::size_t end = pos;
    while (!atLineEnd(end) && line[end] != ',') ++end;
    return line.substr(pos, end - pos);
}

int TextToInt(const std::string& text)
{
    // strtol skips leading white space and stops at the first character that
    // cannot continue the number, as atoi does; it also reports overflow.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double TextToReal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

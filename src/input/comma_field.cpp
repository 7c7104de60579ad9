#include "input/comma_field.h"

#include <climits>
#include <cstdlib>

std::vector<std::string_view> CommaFields(std::string_view line)
{
    line = line.substr(0, line.find_first_of("\r\n"));
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::string CommaField(const std::string& line, int n)
{
    if (n < 0) return {};
    const std::vector<std::string_view> fields = CommaFields(line);
    return static_cast<std::size_t>(n) < fields.size() ? std::string(fields[static_cast<std::size_t>(n)]) : std::string();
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

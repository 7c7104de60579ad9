#include "input/comma_field.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

void CommaFields(std::string_view line, std::vector<std::string_view>& fields)
{
    // The line end by hand: find_first_of searches the set of two characters
    // once per character of the line, which made this the largest cost of
    // reading a result file back.
    std::size_t length = 0;
    while (length < line.size() && line[length] != '\r' && line[length] != '\n') ++length;
    line = line.substr(0, length);
    fields.clear();
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
}

std::vector<std::string_view> CommaFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    CommaFields(line, fields);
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

namespace {

// The text without blanks and tabs at either end.
std::string TrimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// strtod accepts "inf", "nan" and hexadecimal numbers; an input file holds
// decimal numbers only.
bool LooksDecimal(const std::string& t)
{
    for (char c : t) {
        const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
        if (!ok) return false;
    }
    return true;
}

} // namespace

bool ParseStrictReal(const std::string& text, double& value)
{
    const std::string t = TrimBlanks(text);
    if (t.empty() || !LooksDecimal(t)) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // An overflow (1e400) reads as infinite and is refused; an underflow
    // gives the nearest subnormal or 0, which the ranges judge.
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ParseStrictInt(const std::string& text, int& value)
{
    double v = 0;
    if (!ParseStrictReal(text, v)) return false;
    // "1.0" and "1e2" are whole numbers as written; "1.5" is not.
    if (v != std::trunc(v) || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

#include "input/strict_fields.h"

#include "core/model_dat.h"
#include "core/valid_ranges.h"
#include "input/comma_field.h"

#include <cmath>

namespace {

bool Blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// The field as found, shortened for a message.
std::string Shown(const std::string& text)
{
    return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
}

// Commas in the line before its end.
int CountValues(const std::string& line)
{
    int n = 1;
    for (char c : line) {
        if (c == '\n' || c == '\r') break;
        if (c == ',') ++n;
    }
    return n;
}

} // namespace

StrictLine::StrictLine(std::string text, int fileLine, std::string role, int line)
    : m_text(std::move(text)), m_fileLine(fileLine), m_role(std::move(role)), m_line(line)
{
}

std::string StrictLine::Where(int n, const std::string& label) const
{
    return Format("Line %i of the input file (%s), value %i (%s)", m_fileLine, m_role.c_str(), n + 1, label.c_str());
}

bool StrictLine::Fail(int n, const std::string& label, const std::string& problem, char kind)
{
    if (m_error.empty()) m_error = Where(n, label) + ": " + problem + Format(" - RI%i%c\n", m_line, kind);
    return false;
}

bool StrictLine::Parse(int n, const std::string& label, bool integer, bool required, double& out)
{
    if (!Ok()) return false;
    const bool present = n < CountValues(m_text);
    const std::string text = present ? CommaField(m_text, n) : std::string();
    if (!present || Blank(text)) {
        if (!required) return true;
        return Fail(n, label, present ? "the value is empty" : "the value is missing (the line ends before it)", 'x');
    }
    double v = 0;
    if (!ParseStrictReal(text, v)) {
        return Fail(n, label, Shown(text) + " is not a finite decimal number", 'x');
    }
    if (integer && v != std::trunc(v)) return Fail(n, label, Shown(text) + " is not a whole number", 'x');
    if (integer && (v < -2147483648.0 || v > 2147483647.0))
        return Fail(n, label, Shown(text) + " is too large for a count", 'x');
    out = v;
    return true;
}

std::string StrictLine::Label(std::string_view field)
{
    const auto range = tavisk::RangeOfField(field);
    return range ? std::string(range->label) : std::string(field);
}

bool StrictLine::Real(int n, std::string_view field, double& out)
{
    return Parse(n, Label(field), false, true, out);
}

bool StrictLine::OptionalReal(int n, std::string_view field, double& out)
{
    return Parse(n, Label(field), false, false, out);
}

bool StrictLine::Int(int n, std::string_view field, int& out)
{
    double v = 0;
    if (!Parse(n, Label(field), true, true, v)) return false;
    out = static_cast<int>(v);
    return true;
}

bool StrictLine::OptionalInt(int n, std::string_view field, int& out)
{
    double v = out;
    if (!Parse(n, Label(field), true, false, v)) return false;
    out = static_cast<int>(v);
    return true;
}

bool StrictLine::CheckRange(int n, std::string_view field, double value)
{
    if (!Ok()) return false;
    const auto range = tavisk::RangeOfField(field);
    if (!range || range->Contains(value)) return true;
    return Fail(n, std::string(range->label),
                Format("%.15g is out of range: it must be ", value) + range->Describe() + " (" +
                    std::string(range->why) + ")",
                'v');
}

bool StrictLine::RealNamed(int n, const std::string& label, bool required, double& out)
{
    return Parse(n, label, false, required, out);
}

bool StrictLine::OutOfRange(int n, const std::string& label, const std::string& why)
{
    return Fail(n, label, why, 'v');
}

bool StrictLine::NoExtra(int count)
{
    if (!Ok()) return false;
    const int values = CountValues(m_text);
    for (int n = count; n < values; ++n) {
        const std::string text = CommaField(m_text, n);
        if (!Blank(text))
            return Fail(n, "not a value of this line",
                        Shown(text) + Format(" follows the line's %i values (a value written with a thousands "
                                             "comma, like -12,000, splits in two)",
                                             count),
                        'x');
    }
    return true;
}

#include "build/toml_reader.h"

#include "core/fatal_error.h"
#include "core/valid_ranges.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tavisk::build {

namespace {

constexpr double kPsiInPa = 6894.757293168361; // 1 lbf / in^2

// Length of one unit in inches or metres, stress in psi or pascals; nullopt
// for a name that is not a unit of that kind.
std::optional<double> LengthIn(const std::string& unit, bool metric)
{
    double inMetres = 0;
    if (unit == "in") inMetres = 0.0254;
    else if (unit == "ft") inMetres = 0.3048;
    else if (unit == "m") inMetres = 1.0;
    else return std::nullopt;
    if (metric) return inMetres;
    if (unit == "in") return 1.0;
    if (unit == "ft") return 12.0;
    return 1.0 / 0.0254;
}

std::optional<double> StressIn(const std::string& unit, bool metric)
{
    double inPa = 0;
    if (unit == "Pa") inPa = 1.0;
    else if (unit == "kPa") inPa = 1e3;
    else if (unit == "MPa") inPa = 1e6;
    else if (unit == "GPa") inPa = 1e9;
    else if (unit == "psi") inPa = kPsiInPa;
    else return std::nullopt;
    if (!metric) return unit == "psi" ? 1.0 : inPa / kPsiInPa;
    return inPa;
}

const char* QuantityName(Quantity q)
{
    switch (q) {
    case Quantity::length: return "a length (in, ft or m)";
    case Quantity::stress: return "a stress (psi, kPa, MPa, GPa or Pa)";
    case Quantity::gradient: return "a stress per length (e.g. psi/ft or MPa/m)";
    case Quantity::plain: return "a plain number";
    }
    return "";
}

std::string Shown(const toml::node& node)
{
    std::ostringstream text;
    if (node.is_string()) text << '"' << *node.value<std::string>() << '"';
    else if (node.is_table()) text << "a table";
    else if (node.is_array()) text << "an array";
    else if (auto b = node.value<bool>(); b && node.is_boolean()) text << (*b ? "true" : "false");
    else if (auto i = node.value<std::int64_t>(); i && node.is_integer()) text << *i;
    else if (auto d = node.value<double>(); d && node.is_floating_point()) text << *d;
    else text << "a date or time";
    return text.str();
}

} // namespace

double UnitContext::Factor(Quantity q) const
{
    switch (q) {
    case Quantity::length: return units.lengthToFile;
    case Quantity::stress: return units.stressToFile;
    case Quantity::gradient: return units.stressToFile / units.lengthToFile;
    case Quantity::plain: return 1.0;
    }
    return 1.0;
}

std::string Where::Text() const
{
    std::string text = file;
    if (line > 0) text += ":" + std::to_string(line) + ":" + std::to_string(column);
    if (!key.empty()) text += ": key " + key;
    return text;
}

void FailAt(const std::string& file, const toml::source_region& where, const std::string& key,
            const std::string& message)
{
    Where w{file, static_cast<int>(where.begin.line), static_cast<int>(where.begin.column), key};
    throw FatalError(w.Text() + ": " + message + " - MB1\n", 1);
}

double NumberValue(const std::string& file, const toml::node& node, const std::string& key, Quantity q,
                   const UnitContext& units)
{
    const bool metric = units.units.unitSystem >= 2;
    double value = 0, factor = units.Factor(q);
    if (auto v = node.value<double>(); v && (node.is_floating_point() || node.is_integer())) {
        value = *v;
    } else if (node.is_string()) {
        const std::string text = *node.value<std::string>();
        const char* begin = text.c_str();
        char* end = nullptr;
        value = std::strtod(begin, &end);
        std::string unit = end == begin ? std::string() : std::string(end);
        unit.erase(0, unit.find_first_not_of(' '));
        if (end == begin || unit.empty())
            FailAt(file, node.source(), key, "expected " + std::string(QuantityName(q)) + ", found " + Shown(node));
        std::optional<double> f;
        if (q == Quantity::length) f = LengthIn(unit, metric);
        else if (q == Quantity::stress) f = StressIn(unit, metric);
        else if (q == Quantity::gradient) {
            const auto slash = unit.find('/');
            if (slash != std::string::npos) {
                auto s = StressIn(unit.substr(0, slash), metric);
                auto l = LengthIn(unit.substr(slash + 1), metric);
                if (s && l) f = *s / *l;
            }
        }
        if (!f)
            FailAt(file, node.source(), key,
                   "the unit \"" + unit + "\" is not " + QuantityName(q) + " (found " + Shown(node) + ")");
        factor = *f;
    } else {
        FailAt(file, node.source(), key, "expected " + std::string(QuantityName(q)) + ", found " + Shown(node));
    }
    if (!std::isfinite(value))
        FailAt(file, node.source(), key, "the value must be a finite number, found " + Shown(node));
    if (!std::isfinite(value * factor))
        FailAt(file, node.source(), key,
               "the value " + Shown(node) + " is too large: in the input file's units it exceeds every finite number");
    return value * factor;
}

TableReader::TableReader(const std::string& file, const toml::table& table, std::string path,
                         std::initializer_list<const char*> allowed, bool checkKeys)
    : m_file(file), m_table(table), m_path(std::move(path))
{
    if (!checkKeys) return;
    for (auto&& [key, node] : table) {
        bool known = false;
        for (const char* name : allowed) known = known || key.str() == name;
        if (known) continue;
        std::string list;
        for (const char* name : allowed) list += (list.empty() ? "" : ", ") + std::string(name);
        FailAt(m_file, key.source(), KeyPath(std::string(key.str())),
               "unknown key (known keys here: " + list + ")");
    }
}

Where TableReader::WhereOf(const std::string& key) const
{
    const toml::node* node = m_table.get(key);
    const toml::source_region& src = node ? node->source() : m_table.source();
    return Where{m_file, static_cast<int>(src.begin.line), static_cast<int>(src.begin.column), KeyPath(key)};
}

Where TableReader::WhereSelf() const
{
    const toml::source_region& src = m_table.source();
    return Where{m_file, static_cast<int>(src.begin.line), static_cast<int>(src.begin.column), m_path};
}

void TableReader::Fail(const std::string& key, const std::string& message) const
{
    const toml::node* node = m_table.get(key);
    FailAt(m_file, node ? node->source() : m_table.source(), KeyPath(key), message);
}

void TableReader::FailSelf(const std::string& message) const { FailAt(m_file, m_table.source(), m_path, message); }

double TableReader::Number(const std::string& key, Quantity q, const UnitContext& units) const
{
    const toml::node* node = m_table.get(key);
    if (!node) Fail(key, std::string("missing required value: ") + QuantityName(q));
    return NumberValue(m_file, *node, KeyPath(key), q, units);
}

double TableReader::Number(const std::string& key, Quantity q, const UnitContext& units, double fallback) const
{
    const toml::node* node = m_table.get(key);
    return node ? NumberValue(m_file, *node, KeyPath(key), q, units) : fallback;
}

std::string TableReader::String(const std::string& key) const
{
    const toml::node* node = m_table.get(key);
    if (!node) Fail(key, "missing required value: a string");
    if (!node->is_string()) Fail(key, "expected a string, found " + Shown(*node));
    std::string text = *node->value<std::string>();
    // Titles, names and paths go into the input file, reports and messages:
    // a NUL, an escape or another control character would be written raw.
    long long character = 0;
    for (const unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++character; // counts UTF-8 characters, not bytes
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", c);
            Fail(key, std::string(c == '\n' ? "the text holds a line break" : "the text holds a control character") +
                          " (code 0x" + code + ") at character " + std::to_string(character) +
                          "; remove it");
        }
    }
    return text;
}

std::string TableReader::String(const std::string& key, const std::string& fallback) const
{
    return Has(key) ? String(key) : fallback;
}

bool TableReader::Bool(const std::string& key, bool fallback) const
{
    const toml::node* node = m_table.get(key);
    if (!node) return fallback;
    if (!node->is_boolean()) Fail(key, "expected true or false, found " + Shown(*node));
    return *node->value<bool>();
}

int TableReader::Integer(const std::string& key, int fallback) const
{
    const toml::node* node = m_table.get(key);
    if (!node) return fallback;
    if (!node->is_integer()) Fail(key, "expected a whole number, found " + Shown(*node));
    const auto v = *node->value<std::int64_t>();
    if (v < -1000000000 || v > 1000000000) Fail(key, "the number is out of range");
    return static_cast<int>(v);
}

void TableReader::CheckField(const std::string& key, const char* field, double value) const
{
    const auto range = tavisk::RangeOfField(field);
    if (!range || range->Contains(value)) return;
    std::ostringstream found;
    found << value;
    Fail(key, "the " + std::string(range->label) + " must be " + range->Describe() + " (in the input file's units), found " +
                  found.str());
}

std::pair<double, double> TableReader::Pair(const std::string& key, Quantity q, const UnitContext& units) const
{
    const toml::node* node = m_table.get(key);
    if (!node) Fail(key, "missing required value: a pair [a, b]");
    const toml::array* a = node->as_array();
    if (!a || a->size() != 2) Fail(key, "expected a pair [a, b], found " + Shown(*node));
    return {NumberValue(m_file, *a->get(0), KeyPath(key), q, units),
            NumberValue(m_file, *a->get(1), KeyPath(key), q, units)};
}

std::vector<std::string> TableReader::Strings(const std::string& key) const
{
    const toml::node* node = m_table.get(key);
    std::vector<std::string> out;
    if (!node) return out;
    if (node->is_string()) return {*node->value<std::string>()};
    const toml::array* a = node->as_array();
    if (!a) Fail(key, "expected a string or a list of strings, found " + Shown(*node));
    for (const toml::node& item : *a) {
        if (!item.is_string()) FailAt(m_file, item.source(), KeyPath(key), "expected a string, found " + Shown(item));
        out.push_back(*item.value<std::string>());
    }
    return out;
}

TableReader TableReader::Sub(const std::string& key, std::initializer_list<const char*> allowed) const
{
    const toml::node* node = m_table.get(key);
    if (!node) Fail(key, "missing required table");
    if (!node->is_table()) Fail(key, "expected a table, found " + Shown(*node));
    return TableReader(m_file, *node->as_table(), KeyPath(key), allowed);
}

const toml::array* TableReader::Array(const std::string& key) const
{
    const toml::node* node = m_table.get(key);
    if (!node) return nullptr;
    if (!node->is_array()) Fail(key, "expected an array, found " + Shown(*node));
    return node->as_array();
}

} // namespace tavisk::build

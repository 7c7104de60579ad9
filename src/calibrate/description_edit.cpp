#include "calibrate/description_edit.h"

#include "core/atomic_file.h"

#include "build/description.h"
#include "build/field_data.h"
#include "build/toml_reader.h"
#include "core/fatal_error.h"
#include "core/material_laws.h"

#include <toml++/toml.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavisk::calibrate {

namespace {

[[noreturn]] void Fail(const std::string& file, const std::string& message)
{
    throw FatalError(file + ": " + message + "\n", 1);
}

std::string KeyText(const std::vector<std::string>& path)
{
    std::string key;
    for (const std::string& part : path) {
        const bool index = !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
        key += index ? "[" + std::to_string(std::stoi(part) + 1) + "]" : (key.empty() ? "" : ".") + part;
    }
    return key;
}

const toml::node* Find(const toml::table& root, const std::vector<std::string>& path)
{
    const toml::node* node = &root;
    for (const std::string& part : path) {
        if (const toml::table* t = node->as_table()) node = t->get(part);
        else if (const toml::array* a = node->as_array()) node = a->get(static_cast<std::size_t>(std::stoul(part)));
        else node = nullptr;
        if (node == nullptr) return nullptr;
    }
    return node;
}

// Byte offset of a toml++ position (line and column from 1, the column
// counted in characters, so UTF-8 text before the value is walked).
std::size_t Offset(const std::string& text, const toml::source_position& at)
{
    std::size_t offset = 0;
    for (toml::source_index line = 1; line < at.line; ++line) offset = text.find('\n', offset) + 1;
    for (toml::source_index column = 1; column < at.column; ++column) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    }
    return offset;
}

// Four significant digits; whole numbers without an exponent.
std::string NumberText(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4g", v);
    const double rounded = std::strtod(buffer, nullptr);
    if (rounded == std::floor(rounded) && std::fabs(rounded) < 1e15) std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
    return buffer;
}

struct Replacement {
    std::size_t offset = 0, length = 0;
    std::string text;
};

// The value's token at `offset` and its new text: a bare number, or a quoted
// "NUMBER UNIT" whose number is scaled and whose unit is kept.
template <class NewNumber>
Replacement Replaced(const std::string& text, std::size_t offset, const std::string& file, const std::string& key,
                     NewNumber newNumber)
{
    Replacement r;
    r.offset = offset;
    const char first = offset < text.size() ? text[offset] : '\0';
    if (first == '"' || first == '\'') {
        const std::size_t close = text.find(first, offset + 1);
        if (close == std::string::npos || text.find('\n', offset) < close)
            Fail(file, "key " + key + ": its value is not a number with a unit");
        const std::string inner = text.substr(offset + 1, close - offset - 1);
        char* end = nullptr;
        const double v = std::strtod(inner.c_str(), &end);
        if (end == inner.c_str()) Fail(file, "key " + key + ": its value \"" + inner + "\" is not a number with a unit");
        r.length = close + 1 - offset;
        r.text = first + newNumber(v) + std::string(end) + first;
        return r;
    }
    std::size_t end = offset;
    while (end < text.size() && std::string_view("0123456789+-.eE_").find(text[end]) != std::string_view::npos) ++end;
    std::string digits = text.substr(offset, end - offset);
    std::erase(digits, '_');
    char* stop = nullptr;
    const double v = std::strtod(digits.c_str(), &stop);
    if (digits.empty() || *stop != '\0') Fail(file, "key " + key + ": its value is not a number");
    r.length = end - offset;
    r.text = newNumber(v);
    return r;
}

Replacement Scaled(const std::string& text, std::size_t offset, double factor, const std::string& file,
                   const std::string& key)
{
    return Replaced(text, offset, file, key, [factor](double v) { return NumberText(v * factor); });
}

// The shortest text that reads back to `v`.
std::string ExactText(double v)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    // "80", "2.5", "1e+20": each is a number TOML reads back to v.
    return std::string(buffer, end);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

} // namespace

std::string EditValues(const std::string& text, const std::string& file, const std::vector<ValueEdit>& edits)
{
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        Fail(file, "cannot be parsed any more: " + std::string(e.description()));
    }
    std::vector<Replacement> replacements;
    for (const ValueEdit& edit : edits) {
        const std::string key = KeyText(edit.path);
        const toml::node* node = Find(root, edit.path);
        if (node == nullptr) Fail(file, "key " + key + ": not in the description, so the calibrated value has no place");
        replacements.push_back(Scaled(text, Offset(text, node->source().begin), edit.factor, file, key));
    }
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.offset > b.offset; });
    std::string out = text;
    for (const Replacement& r : replacements) out.replace(r.offset, r.length, r.text);
    return out;
}

std::string SetValue(const std::string& text, const std::string& file, const std::vector<std::string>& path,
                     double value)
{
    if (!std::isfinite(value)) Fail(file, "key " + KeyText(path) + ": the value must be a finite number");
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        Fail(file, "cannot be parsed: " + std::string(e.description()));
    }
    const std::string key = KeyText(path);
    const toml::node* node = Find(root, path);
    if (node == nullptr) Fail(file, "key " + key + ": not in the description");
    const Replacement r =
        Replaced(text, Offset(text, node->source().begin), file, key, [value](double) { return ExactText(value); });
    std::string out = text;
    out.replace(r.offset, r.length, r.text);
    return out;
}

namespace {

// The index of the table named `name` in the array of tables `array` ("" when none).
std::string TableNamed(const toml::table& root, const char* array, const std::string& name)
{
    const toml::array* list = root.get_as<toml::array>(array);
    for (std::size_t i = 0; list != nullptr && i < list->size(); ++i)
        if (const toml::table* t = list->get(i)->as_table(); t && t->get_as<std::string>("name") &&
                                                           t->get_as<std::string>("name")->get() == name)
            return std::to_string(i);
    return "";
}

// A gob from field data ([[gob]]) is written through its curve's modulus:
// its initial modulus E0 scales the hyperbolic curve, and so the stress at
// every strain, by the factor.  A final modulus E_f (the curve's tangent at
// the cover stress sc) is the one of the scaled curve:
//   E_f = (sc + E0 em)^2 / (E0 em^2),  E0 from the given E_f.
double FinalModulusFactor(const Section& s, const toml::table& gob, double factor)
{
    const std::string file = s.base.path;
    build::UnitContext units{s.base.units};
    const double b = build::NumberValue(file, *gob.get("bulking_factor"), "bulking_factor", build::Quantity::plain, units);
    const double depth = build::NumberValue(file, *gob.get("depth"), "depth", build::Quantity::length, units);
    const double ef = build::NumberValue(file, *gob.get("final_modulus"), "final_modulus", build::Quantity::stress, units);
    const double em = (b - 1) / b, sc = depth * s.base.stressGradient;
    const double e0 = factor * build::InitialModulusFromFinal(ef, em, sc);
    return (sc + e0 * em) * (sc + e0 * em) / (e0 * em * em) / ef;
}

} // namespace

std::vector<ValueEdit> CalibrationEdits(const CalibrationResult& r, const toml::table& root)
{
    const Section& s = r.section;
    std::vector<ValueEdit> edits;
    edits.push_back(ValueEdit{{"rock", "lamination"}, r.best.lamination / s.base.layerThickness});
    const build::Material& gob = s.base.materials[static_cast<std::size_t>(s.gob)];
    if (const std::string i = TableNamed(root, "material", gob.name); !i.empty()) {
        const build::LawInfo& info = build::LawOfType(gob.type);
        for (std::size_t v = 0; v < gob.values.size(); ++v)
            if (info.kinds[v] == build::ValueKind::stress && laws::LawOfType(gob.type)->props[v].used)
                edits.push_back(ValueEdit{{"material", i, info.values[v]}, r.best.gobFactor});
    } else if (const std::string g = TableNamed(root, "gob", gob.name); !g.empty()) {
        const toml::table& table = *root.get_as<toml::array>("gob")->get(std::stoul(g))->as_table();
        if (table.contains("initial_modulus"))
            edits.push_back(ValueEdit{{"gob", g, "initial_modulus"}, r.best.gobFactor});
        else
            edits.push_back(ValueEdit{{"gob", g, "final_modulus"}, FinalModulusFactor(s, table, r.best.gobFactor)});
    } else {
        Fail(s.base.path, "the gob \"" + gob.name + "\" is in neither a [[material]] nor a [[gob]] table");
    }
    return edits;
}

std::string DescriptionText(const std::string& path) { return ReadText(path); }

void WriteCalibration(const std::string& path, const std::string& textRead, const CalibrationResult& r)
{
    const Section& s = r.section;
    // A description given by a symbolic link is edited where it lives: the
    // link's target is replaced in its own folder and the link stays.
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) Fail(path, "cannot be resolved (" + ec.message() + "): nothing written");
    const std::string text = ReadText(target.string());
    // The file must still be the one that was calibrated, to the byte: any
    // edit made meanwhile (a strength, a depth) would make the calibrated
    // values wrong for it.
    if (text != textRead) Fail(path, "changed while it was being calibrated: nothing written (calibrate it again)");

    const std::string edited = EditValues(text, path, CalibrationEdits(r, toml::parse(text, path)));
    // Four significant digits: the values read back within 0.1 %.
    auto readBack = [&](const std::string& temp) -> std::string {
        bool same = false;
        try {
            const build::Description check = build::ReadDescription(temp);
            const build::Material want = ScaledGob(s, r.best.gobFactor);
            same = std::fabs(check.layerThickness / r.best.lamination - 1) < 1e-3;
            // A gob from field data is fitted afresh to the curve of the
            // written (rounded) modulus.
            const double kReadBack = s.fieldGob ? 1e-2 : 1e-3;
            for (std::size_t v = 0; v < want.values.size(); ++v) {
                const double expected = want.values[v], got = check.materials[static_cast<std::size_t>(s.gob)].values[v];
                same = same && (expected == 0 ? got == 0 : std::fabs(got / expected - 1) < kReadBack);
            }
        } catch (const FatalError& e) {
            return path + ": the edited description does not read back (" +
                   e.Message().substr(0, e.Message().find('\n')) + "): nothing written";
        }
        if (!same) return path + ": the edited description does not read back with the calibrated values: nothing written";
        return {};
    };
    if (const std::string why = WriteFileAtomically(target.string(), edited, readBack); !why.empty())
        throw FatalError(why + "\n", 1);
}

} // namespace tavisk::calibrate

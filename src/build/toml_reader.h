// Reading values out of a parsed TOML description with the source position of
// every value in every error: "FILE:LINE:COL: key K: message - MB1".
//
// Each table is read through TableReader, which knows the keys it accepts; a
// key it was not asked about is an error (a misspelt key must not be ignored
// silently).  Numbers that carry a unit are either plain numbers in the
// description's own units or strings "NUMBER UNIT" (e.g. "50 ft").
#pragma once

#include "build/description.h"

#include <toml++/toml.h>

#include <initializer_list>
#include <string>

namespace tavisk::build {

enum class Quantity { length, stress, gradient, plain };

// The description's units: conversion of user values to file values.
struct UnitContext {
    UnitChoice units;
    double Factor(Quantity q) const;
};

[[noreturn]] void FailAt(const std::string& file, const toml::source_region& where, const std::string& key,
                         const std::string& message);

class TableReader {
public:
    TableReader(const std::string& file, const toml::table& table, std::string path,
                std::initializer_list<const char*> allowed, bool checkKeys = true);

    const std::string& Path() const { return m_path; }
    std::string KeyPath(const std::string& key) const { return m_path.empty() ? key : m_path + "." + key; }
    Where WhereOf(const std::string& key) const;
    Where WhereSelf() const;
    bool Has(const std::string& key) const { return m_table.contains(key); }
    const toml::node* Node(const std::string& key) const { return m_table.get(key); }
    const toml::table& Table() const { return m_table; }
    const std::string& File() const { return m_file; }

    [[noreturn]] void Fail(const std::string& key, const std::string& message) const;
    [[noreturn]] void FailSelf(const std::string& message) const;

    // Required values (a missing one is an error naming the key).
    double Number(const std::string& key, Quantity q, const UnitContext& units) const;
    std::string String(const std::string& key) const;
    // Optional values.
    double Number(const std::string& key, Quantity q, const UnitContext& units, double fallback) const;
    std::string String(const std::string& key, const std::string& fallback) const;
    bool Bool(const std::string& key, bool fallback) const;
    int Integer(const std::string& key, int fallback) const;
    // Refuses a value outside the engine's valid range of a model field
    // (core/valid_ranges.h), naming the key.
    void CheckField(const std::string& key, const char* field, double value) const;
    // A pair [a, b] of numbers.
    std::pair<double, double> Pair(const std::string& key, Quantity q, const UnitContext& units) const;
    // A list of strings (a single string counts as a list of one).
    std::vector<std::string> Strings(const std::string& key) const;
    // A sub-table, and an array of tables.
    TableReader Sub(const std::string& key, std::initializer_list<const char*> allowed) const;
    const toml::array* Array(const std::string& key) const;

private:
    std::string m_file;
    const toml::table& m_table;
    std::string m_path;
};

// A number node (or "NUMBER UNIT" string) converted to file units.
double NumberValue(const std::string& file, const toml::node& node, const std::string& key, Quantity q,
                   const UnitContext& units);

} // namespace tavisk::build

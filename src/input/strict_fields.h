// Strict reading of the comma-separated values of one header line of the
// input file.
//
// Every value must be there (unless the caller reads it as optional), and the
// whole field, blanks around it aside, must be one finite decimal number (an
// integer field a whole number).  A value beyond the last one a line holds is
// an error unless its field is empty: spreadsheets write trailing commas.
// The value is then checked against its row of the valid-ranges table
// (core/valid_ranges.h).  The first problem is kept as a message that names
// the file's line number, the line's role, the field's position and name,
// and what was found, ending in the tag "RI<line>x" (a malformed or missing
// value) or "RI<line>v" (a value out of its range).
#pragma once

#include <string>
#include <string_view>

class StrictLine {
public:
    // `fileLine` is the line's number in the file (from 1), `role` what the
    // line is ("the Control line"), `line` the input line number that names
    // the tags (2 .. 10).
    StrictLine(std::string text, int fileLine, std::string role, int line);

    // Value n (from 0) as the model field `field` (its row in the ranges
    // table gives its name).  False after the first problem.
    bool Real(int n, std::string_view field, double& out);
    bool Int(int n, std::string_view field, int& out);
    // The same, for a value that may be missing or empty (out keeps its value).
    bool OptionalReal(int n, std::string_view field, double& out);
    bool OptionalInt(int n, std::string_view field, int& out);
    // Value n of field `field` against its row of the ranges table.  Called
    // after the reader's own checks of the line, which come first.
    bool CheckRange(int n, std::string_view field, double value);
    // A value checked against `label` and the range given by the caller
    // (material properties, whose ranges depend on the law).
    bool RealNamed(int n, const std::string& label, bool required, double& out);
    // A value out of range found by a check of the caller; records the message.
    bool OutOfRange(int n, const std::string& label, const std::string& why);
    // No non-empty value after the first `count` ones.
    bool NoExtra(int count);

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    int Result() const { return m_line; }

private:
    std::string m_text;
    int m_fileLine;
    std::string m_role;
    int m_line;
    std::string m_error;

    static std::string Label(std::string_view field);
    std::string Where(int n, const std::string& label) const;
    bool Fail(int n, const std::string& label, const std::string& problem, char kind);
    bool Parse(int n, const std::string& label, bool integer, bool required, double& out);
};

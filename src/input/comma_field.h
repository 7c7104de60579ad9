// Comma-separated values of one text line, and their conversion to numbers:
// the one place where the program splits a line of its text files (input,
// topographic input, result files) into values.
//
// A line holds values separated by commas.  CommaField(line, n) is value n, counted from 0: the
// text between the n-th comma and the next comma, or the end of the line.  The
// line ends at its first CR or LF (or at the end of the string), so a value
// never carries the line end; a line with fewer than n commas gives "".
//
// FieldInt and FieldReal convert a value the way the C library's atoi and atof
// do: leading white space is skipped, the number ends at the first character
// that cannot continue it (trailing blanks and the line end do no harm), and a
// value that is missing or holds no number is 0.  An integer written with a
// fraction reads as its integer part ("1.0" is 1).  Unlike atoi, an integer
// beyond the range of int saturates at INT_MIN or INT_MAX instead of being
// undefined, so a corrupt file cannot wrap a count round to a plausible value.
// Numbers use the C locale's decimal point: the front ends keep LC_NUMERIC at
// "C" (the report's "%f" output relies on it as well).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every value of a line, in order, up to its first line end: a line with n
// commas has n + 1 values ("" has one, empty).  The views point into `line`.
std::vector<std::string_view> CommaFields(std::string_view line);
// The same into `fields` (cleared first), so that a reader of many lines
// keeps one vector instead of allocating one per line.
void CommaFields(std::string_view line, std::vector<std::string_view>& fields);

// Value n (from 0) of a comma-separated line; "" when the line has fewer than
// n commas before its end.
std::string CommaField(const std::string& line, int n);

// atoi-like conversion of a text (saturating; 0 when no number).
int TextToInt(const std::string& text);
// atof-like conversion of a text (0 when no number).
double TextToReal(const std::string& text);

// Strict conversions: the whole text, blanks and tabs around it aside, must
// be one decimal number (a real must also be finite; an integer must fit an
// int and carry no fraction).  False otherwise, with `value` untouched.
bool ParseStrictReal(const std::string& text, double& value);
bool ParseStrictInt(const std::string& text, int& value);

// Value n of the line as an integer / a real.
inline int FieldInt(const std::string& line, int n) { return TextToInt(CommaField(line, n)); }
inline double FieldReal(const std::string& line, int n) { return TextToReal(CommaField(line, n)); }

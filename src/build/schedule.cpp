#include "build/schedule.h"

#include "core/fatal_error.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace tavisk::build {

namespace {

constexpr const char* kColumnNames[kNumScheduleColumns] = {"step", "panel", "face", "development", "tags"};

struct Field {
    std::string text;
    int column = 0; // 1-based character column where the field starts
};

[[noreturn]] void FailAt(const std::string& file, int line, int column, const std::string& message)
{
    throw FatalError(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message + " - MB1\n", 1);
}

std::string Trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Splits one line at commas outside quotes.
std::vector<Field> SplitLine(const std::string& file, int lineNo, const std::string& line)
{
    std::vector<Field> fields(1);
    fields[0].column = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') fields.back().text += '"', ++i;
            else if (ch == '"') quoted = false;
            else fields.back().text += ch;
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            fields.push_back(Field{"", static_cast<int>(i) + 2});
        } else {
            fields.back().text += ch;
        }
    }
    if (quoted) FailAt(file, lineNo, static_cast<int>(line.size()), "a quoted field is not closed");
    for (Field& f : fields) f.text = Trim(f.text);
    return fields;
}

std::vector<std::string> ListOf(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(';', start);
        const std::string item = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!item.empty()) out.push_back(item);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Column index of each schedule column in the file (-1: absent).
std::array<int, kNumScheduleColumns> ReadHeader(const std::string& file, int lineNo, const std::vector<Field>& header)
{
    std::array<int, kNumScheduleColumns> at;
    at.fill(-1);
    for (std::size_t i = 0; i < header.size(); ++i) {
        int k = 0;
        while (k < kNumScheduleColumns && header[i].text != kColumnNames[k]) ++k;
        if (k == kNumScheduleColumns)
            FailAt(file, lineNo, header[i].column,
                   "unknown column \"" + header[i].text + "\" (columns: step, panel, face, development, tags)");
        if (at[static_cast<std::size_t>(k)] >= 0)
            FailAt(file, lineNo, header[i].column, "the column \"" + header[i].text + "\" is named twice");
        at[static_cast<std::size_t>(k)] = static_cast<int>(i);
    }
    if (at[kColStep] < 0) FailAt(file, lineNo, 1, "the header has no \"step\" column");
    return at;
}

ScheduleRow ReadRow(const std::string& file, int lineNo, const std::vector<Field>& fields,
                    const std::array<int, kNumScheduleColumns>& at, std::size_t headerFields)
{
    // A value beyond the header's columns would be lost: refused (empty ones,
    // as spreadsheets pad rows, are not values).
    for (std::size_t i = headerFields; i < fields.size(); ++i)
        if (!fields[i].text.empty())
            FailAt(file, lineNo, fields[i].column,
                   "the row has " + std::to_string(fields.size()) + " fields; the header names only " +
                       std::to_string(headerFields) + " (a comma too many, or a value that needs quotes)");
    ScheduleRow row;
    row.file = file;
    row.line = lineNo;
    std::array<std::string, kNumScheduleColumns> text;
    for (int k = 0; k < kNumScheduleColumns; ++k) {
        const int i = at[static_cast<std::size_t>(k)];
        if (i < 0) continue;
        if (i >= static_cast<int>(fields.size()))
            FailAt(file, lineNo, 1, "the row has " + std::to_string(fields.size()) + " fields; the header names " +
                                        std::to_string(i + 1) + " or more");
        row.column[static_cast<std::size_t>(k)] = fields[static_cast<std::size_t>(i)].column;
        text[static_cast<std::size_t>(k)] = fields[static_cast<std::size_t>(i)].text;
    }
    char* end = nullptr;
    const long step = std::strtol(text[kColStep].c_str(), &end, 10);
    if (text[kColStep].empty() || *end != '\0' || step < 1 || step > 1000000)
        row.Fail(kColStep, "expected a step number (1, 2, ...), found \"" + text[kColStep] + "\"");
    row.step = static_cast<int>(step);
    row.panel = text[kColPanel];
    if (!text[kColFace].empty()) {
        const double face = std::strtod(text[kColFace].c_str(), &end);
        if (*end != '\0' || !std::isfinite(face))
            row.Fail(kColFace, "expected a face position (a number), found \"" + text[kColFace] + "\"");
        row.face = face;
    }
    row.development = ListOf(text[kColDevelopment]);
    row.tags = ListOf(text[kColTags]);
    return row;
}

} // namespace

const char* ScheduleColumnName(ScheduleColumn c) { return kColumnNames[c]; }

void ScheduleRow::Fail(ScheduleColumn c, const std::string& message) const
{
    FailAt(file, line, column[c] > 0 ? column[c] : 1, std::string("column ") + kColumnNames[c] + ": " + message);
}

std::vector<ScheduleRow> ReadSchedule(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw FatalError(path + ": the schedule cannot be opened - MB1\n", 1);
    std::vector<ScheduleRow> rows;
    std::array<int, kNumScheduleColumns> at{};
    std::size_t headerFields = 0;
    bool header = false;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        // A spreadsheet's UTF-8 byte-order mark is no part of the first
        // field; UTF-16 (a mark of FF FE or FE FF, or NUL bytes) is not read.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.rfind("\xFF\xFE", 0) == 0 || line.rfind("\xFE\xFF", 0) == 0 || line.find('\0') != std::string::npos)
            FailAt(path, lineNo, 1, "the schedule is not UTF-8 or ASCII text (UTF-16?): save it as CSV in UTF-8");
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        const std::vector<Field> fields = SplitLine(path, lineNo, line);
        if (!header) {
            at = ReadHeader(path, lineNo, fields);
            headerFields = fields.size();
            header = true;
            continue;
        }
        ScheduleRow row = ReadRow(path, lineNo, fields, at, headerFields);
        const int last = rows.empty() ? 0 : rows.back().step;
        if (row.step != last && row.step != last + 1)
            row.Fail(kColStep, "step " + std::to_string(row.step) + " follows step " + std::to_string(last) +
                                   ": steps run 1, 2, 3, ... and the rows of one step follow each other");
        rows.push_back(std::move(row));
    }
    if (!header || rows.empty()) throw FatalError(path + ": the schedule has no steps (a header and one row a step) - MB1\n", 1);
    return rows;
}

} // namespace tavisk::build

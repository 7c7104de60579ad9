// A mining schedule: a CSV file of steps, one row per panel advance or
// development cut, read with the position of every field for messages.
//
//     step,panel,face,development,tags
//     1,,,mains;gateroad 1,development
//     2,LW1,300,,headgate;tailgate
//
// The header names the columns (any order; `step` required, the others
// optional).  Rows of one step follow each other, steps run 1, 2, 3, ...
// without gaps.  `development` and `tags` hold lists separated by ';'.
// Fields may be quoted ("...", with "" for a quote).  Blank lines and lines
// starting with '#' are skipped.  Errors: FatalError
// "FILE:LINE:COL: column NAME: message - MB1".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::build {

enum ScheduleColumn { kColStep = 0, kColPanel, kColFace, kColDevelopment, kColTags, kNumScheduleColumns };

struct ScheduleRow {
    std::string file;
    int line = 0;
    std::array<int, kNumScheduleColumns> column{}; // character column of each field (0: no such column)
    int step = 0;
    std::string panel;
    std::optional<double> face; // in the description's length unit
    std::vector<std::string> development, tags;

    [[noreturn]] void Fail(ScheduleColumn c, const std::string& message) const;
};

// Reads and checks the file's own structure (header, numbers, step order).
std::vector<ScheduleRow> ReadSchedule(const std::string& path);

const char* ScheduleColumnName(ScheduleColumn c);

} // namespace tavisk::build

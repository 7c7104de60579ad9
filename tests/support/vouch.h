// VouchForResults: a complete run record for result files a test wrote by
// hand, so that the readers of results (which trust only what a run record
// vouches for) read them as a finished run's.
#pragma once

#include "core/version.h"
#include "input/run_record.h"

#include <filesystem>
#include <string>

inline void VouchForResults(const std::string& inputPath)
{
    namespace fs = std::filesystem;
    const fs::path input(inputPath);
    const std::string folder = input.parent_path().string() + "/";
    const std::string title = input.stem().string();
    std::error_code ec;
    if (!fs::exists(folder + title + ".f1", ec)) return; // nothing to vouch for
    RunRecord record;
    record.program = kTaviskVersion;
    record.status = RunRecord::Status::Complete;
    record.depends.push_back({input.filename().string(), FileHash(inputPath)});
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const bool result = name.rfind(title + ".f", 0) == 0 || name.rfind(title + "_Step", 0) == 0;
        if (result && entry.is_regular_file()) record.written.push_back({name, entry.file_size()});
    }
    WriteRunRecord(RunRecordPath(folder, title), record);
}

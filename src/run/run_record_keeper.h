// Keeps the run record (input/run_record.h) of one run up to date: written
// when the run starts, after every step and when it ends, however it ends.
//
// A full disk must not leave the record at "running" (read as a killed
// run): when the run starts, the keeper sets aside a reserve file
// MODEL.run.reserve big enough for the largest record this run can write and
// keeps it open.  If the last record of a failed or interrupted run cannot be
// written the usual way, it is written into the reserve's blocks (no new
// space, no new file descriptor) and the reserve is renamed over the record.
//
// Before the run starts, the design outputs of the previous run
// (MODEL_pillars.csv, MODEL_summary.txt) are removed: they would otherwise
// stand beside a failed re-run's files as if they were its own.
#pragma once

#include "input/run_record.h"

#include <map>
#include <string>

class CModelDat;

class RunRecordKeeper {
public:
    // Writes the record with status "running" and no step complete.  A record
    // that cannot be written stops the run before any work (FatalError RR1):
    // results without a record could never be shown.
    explicit RunRecordKeeper(const CModelDat& model);
    ~RunRecordKeeper();
    RunRecordKeeper(const RunRecordKeeper&) = delete;
    RunRecordKeeper& operator=(const RunRecordKeeper&) = delete;

    // The files the results depend on, hashed again (after the topographic
    // phase has written its cache key).
    void RefreshDependencies();
    // Step `step` is complete: its result files are on disk.
    void StepComplete(int step);
    // The end of the run: complete, or failed with the error's first line.
    void Complete();
    void Failed(const std::string& error);
    void Interrupted();

    const RunRecord& Record() const { return m_record; }

private:
    const CModelDat& m;
    std::string m_path;
    RunRecord m_record;
    std::map<std::string, GrowingFileHash> m_hashes; // per result file, extended as it grows
    std::string m_reservePath;
    int m_reserveFd = -1;
    std::size_t m_reserveSize = 0;

    void UpdateWritten();
    void Write(bool mustSucceed);
    bool WriteIntoReserve(const std::string& text);
    void DropReserve();
};

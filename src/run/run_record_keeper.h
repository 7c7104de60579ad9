// Keeps the run record (input/run_record.h) of one run up to date: written
// when the run starts, after every step and when it ends, however it ends.
#pragma once

#include "input/run_record.h"

#include <string>

class CModelDat;

class RunRecordKeeper {
public:
    // Writes the record with status "running" and no step complete.  A record
    // that cannot be written stops the run before any work (FatalError RR1):
    // results without a record could never be shown.
    explicit RunRecordKeeper(const CModelDat& model);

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

    void UpdateWritten();
    void Write(bool mustSucceed);
};

#include "results/run_record_check.h"

#include "input/run_record.h"

#include <algorithm>

namespace {

ResultsTrust Refused(std::string why, bool force)
{
    ResultsTrust t;
    if (force) {
        t.usable = true;
        t.warning = "NOT VERIFIED: " + why;
    } else {
        t.refusal = why + "; run the model again, or use --force to show these files anyway";
    }
    return t;
}

} // namespace

ResultsTrust CheckResultsRecord(const ModelPaths& paths, bool force)
{
    const std::string recordPath = RunRecordPath(paths.folder, paths.fileTitle);
    std::string error;
    const auto record = ReadRunRecord(recordPath, error);
    if (!record) return Refused("the results cannot be vouched for: " + error, force);
    const std::string mismatch = RunRecordMismatch(*record, paths.folder);
    if (!mismatch.empty()) return Refused("the results do not belong to the model as it is now: " + mismatch, force);

    ResultsTrust t;
    t.notWritten = record->notWritten;
    if (record->status == RunRecord::Status::Complete) {
        t.usable = true;
        return t;
    }
    const int k = record->stepsComplete, n = record->steps;
    std::string state;
    RunRecord::Status status = record->status;
    switch (status) {
    case RunRecord::Status::Failed: state = "failed run" + (record->error.empty() ? "" : " (" + record->error + ")"); break;
    case RunRecord::Status::Interrupted: state = "interrupted run"; break;
    default:
        // "running" with nobody holding the model's lock: the run was killed
        // (or the computer stopped) before it could write how it ended.
        if (!ModelLockHeld(paths.folder + paths.fileTitle + ".lock")) {
            status = RunRecord::Status::Interrupted;
            state = "interrupted run (it ended without writing how: killed, or the computer stopped)";
        } else {
            state = "run still going";
        }
        break;
    }
    if (k == 0) return Refused("the " + state + " completed no step", force);
    t.usable = true;
    t.lastStep = k;
    const char* article = status == RunRecord::Status::Interrupted ? "an " : "a ";
    t.warning = "Results of " + std::string(article) + state + ": steps 1 to " + std::to_string(k) + " of " +
                std::to_string(n) + " are complete";
    return t;
}

std::string ResultsTrust::RefuseSeam(const ModelPaths& paths, int seam) const
{
    const std::string path = paths.ResultFile(seam);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (std::find(notWritten.begin(), notWritten.end(), name) == notWritten.end()) return {};
    return "the run could not write the result file " + path + " completely, so it does not hold the run's results";
}

std::string ResultsTrust::RefuseStep(int step) const
{
    if (lastStep == 0 || step <= lastStep) return {};
    return "step " + std::to_string(step) + " was not completed by the run (steps 1 to " + std::to_string(lastStep) +
           " are)";
}

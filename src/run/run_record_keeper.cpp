#include "run/run_record_keeper.h"

#include "core/model_dat.h"
#include "core/version.h"

#include <algorithm>
#include <filesystem>

namespace {

// The result files a run writes, by name in the model's folder: what the
// readers of results open, so what the record vouches for.
std::vector<std::string> ResultFileNames(const CModelDat& m)
{
    std::vector<std::string> names;
    for (int s = 1; s <= m.m_numSeams; ++s) names.push_back(m.m_fileTitle + ".f" + std::to_string(s));
    for (int p = 1; p <= m.m_numOffSeamPlanes; ++p) names.push_back(m.m_fileTitle + ".of" + std::to_string(p));
    if (m.m_calcTopo == 1) names.push_back(m.m_fileTitle + ".tpo");
    for (int n = 1; n <= m.m_numSteps; ++n) names.push_back(m.m_fileTitle + "_Step" + std::to_string(n) + ".chr");
    return names;
}

} // namespace

RunRecordKeeper::RunRecordKeeper(const CModelDat& model)
    : m(model), m_path(RunRecordPath(model.m_folder, model.m_fileTitle))
{
    m_record.program = kTaviskVersion;
    m_record.steps = m.m_numSteps;
    RefreshDependencies();
    Write(true);
}

void RunRecordKeeper::RefreshDependencies()
{
    m_record.depends.clear();
    std::vector<std::string> names{m.m_fileName};
    if (m.m_calcTopo == 1) {
        names.push_back(m.m_fileTitle + ".top");
        names.push_back(m.m_fileTitle + ".tpo.key");
    }
    for (const std::string& name : names) m_record.depends.push_back({name, FileHash(m.m_folder + name)});
}

void RunRecordKeeper::UpdateWritten()
{
    m_record.written.clear();
    m_record.notWritten = m.m_filesNotWritten;
    for (const std::string& name : ResultFileNames(m)) {
        if (std::find(m_record.notWritten.begin(), m_record.notWritten.end(), name) != m_record.notWritten.end())
            continue;
        std::error_code ec;
        const auto size = std::filesystem::file_size(m.m_folder + name, ec);
        if (!ec) m_record.written.push_back({name, size});
    }
}

void RunRecordKeeper::StepComplete(int step)
{
    m_record.stepsComplete = step;
    UpdateWritten();
    Write(true);
}

void RunRecordKeeper::Complete()
{
    m_record.status = m_record.notWritten.empty() ? RunRecord::Status::Complete : RunRecord::Status::Failed;
    if (!m_record.notWritten.empty()) m_record.error = "result files could not be written";
    UpdateWritten();
    Write(true);
}

void RunRecordKeeper::Failed(const std::string& error)
{
    m_record.status = RunRecord::Status::Failed;
    m_record.error = error;
    UpdateWritten();
    Write(false);
}

void RunRecordKeeper::Interrupted()
{
    m_record.status = RunRecord::Status::Interrupted;
    UpdateWritten();
    Write(false);
}

void RunRecordKeeper::Write(bool mustSucceed)
{
    const std::string why = WriteRunRecord(m_path, m_record);
    // While an error is already ending the run, that error is the one to show.
    if (!why.empty() && mustSucceed)
        throw FatalError("Could not write the run record " + m_path + " (" + why +
                             "): the results could not be vouched for, so the run was stopped - RR1\n",
                         1);
}

#include "run/run_record_keeper.h"

#include "core/model_dat.h"
#include "core/version.h"

#include "core/atomic_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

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
    // The previous run's design outputs go before this run writes anything.
    for (const char* suffix : {"_pillars.csv", "_summary.txt"}) {
        const std::string path = m.m_folder + m.m_fileTitle + suffix;
        if (ReplaceableFileProblem(path).empty()) ::unlink(path.c_str());
    }
    RefreshDependencies();
    // The description beside the input file, so that a reader given it can
    // tell whether it changed since this run.
    const std::string description = m.m_fileTitle + ".toml";
    if (std::filesystem::is_regular_file(m.m_folder + description))
        m_record.description = {description, FileHash(m.m_folder + description)};
    Write(true);

    // The reserve: the largest record (every result file's line with its
    // hash, the longest error) with room to spare.
    std::size_t names = 0;
    for (const std::string& name : ResultFileNames(m)) names += name.size() + 60;
    m_reserveSize = RecordText(m_record).size() + names + 1200;
    m_reservePath = m_path + ".reserve";
    if (ReplaceableFileProblem(m_reservePath).empty()) {
        m_reserveFd = ::open(m_reservePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_reserveFd >= 0) {
            const std::string fill(m_reserveSize, ' ');
            if (::pwrite(m_reserveFd, fill.data(), fill.size(), 0) != static_cast<ssize_t>(fill.size()) ||
                ::fsync(m_reserveFd) != 0)
                DropReserve(); // no room even now: the record is written the usual way or not at all
        }
    }
}

RunRecordKeeper::~RunRecordKeeper() { DropReserve(); }

void RunRecordKeeper::DropReserve()
{
    if (m_reserveFd < 0) return;
    ::close(m_reserveFd);
    m_reserveFd = -1;
    ::unlink(m_reservePath.c_str());
}

bool RunRecordKeeper::WriteIntoReserve(const std::string& text)
{
    if (m_reserveFd < 0 || text.size() > m_reserveSize) return false;
    const bool ok = ::pwrite(m_reserveFd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
                    ::ftruncate(m_reserveFd, static_cast<off_t>(text.size())) == 0 && ::fsync(m_reserveFd) == 0 &&
                    ReplaceableFileProblem(m_path).empty() && std::rename(m_reservePath.c_str(), m_path.c_str()) == 0;
    ::close(m_reserveFd);
    m_reserveFd = -1;
    if (!ok) ::unlink(m_reservePath.c_str());
    return ok;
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
        if (ec) continue;
        // The hash of what the run wrote, extended step by step as the file
        // grows: the readers refuse a file whose bytes are not these.
        GrowingFileHash& hash = m_hashes[name];
        const bool hashed = hash.Extend(m.m_folder + name, size);
        m_record.written.push_back({name, size, hashed ? hash.Text() : std::string()});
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
    std::string why = WriteRunRecord(m_path, m_record);
    const bool last = m_record.status != RunRecord::Status::Running;
    if (!why.empty() && last && WriteIntoReserve(RecordText(m_record))) why.clear();
    if (last) DropReserve();
    // While an error is already ending the run, that error is the one to show.
    if (!why.empty() && mustSucceed)
        throw FatalError("Could not write the run record " + m_path + " (" + why +
                             "): the results could not be vouched for, so the run was stopped - RR1\n",
                         1);
}

#include "input/run_record.h"

#include "core/atomic_file.h"
#include "core/version.h"
#include "input/text_input.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr const char* kFirstLine = "Tavisk run record 1";
// A record line is a name and a number or hash: anything longer is not ours.
constexpr std::size_t kMaxRecordLine = 4096;
constexpr std::size_t kMaxRecordLines = 10000;

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t Fnv(std::uint64_t h, const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= kFnvPrime;
    }
    return h;
}

std::string HashText(std::uint64_t h)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "fnv1a64:%016llx", static_cast<unsigned long long>(h));
    return buffer;
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool SplitKey(const std::string& line, std::string& key, std::string& value)
{
    const auto eq = line.find(" = ");
    if (eq == std::string::npos) return false;
    key = line.substr(0, eq);
    value = line.substr(eq + 3);
    return true;
}

bool ParseStatus(const std::string& text, RunRecord::Status& status)
{
    for (auto s : {RunRecord::Status::Running, RunRecord::Status::Complete, RunRecord::Status::Failed,
                   RunRecord::Status::Interrupted}) {
        if (text == StatusName(s)) {
            status = s;
            return true;
        }
    }
    return false;
}

bool ParseUnsigned(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// "NAME VALUE" with the value after the last blank (names may hold blanks).
bool SplitNameValue(const std::string& text, std::string& name, std::string& value)
{
    const auto blank = text.rfind(' ');
    if (blank == std::string::npos || blank == 0) return false;
    name = text.substr(0, blank);
    value = text.substr(blank + 1);
    return true;
}

bool ApplyLine(RunRecord& r, const std::string& key, const std::string& value)
{
    std::uint64_t n = 0;
    std::string name, rest;
    if (key == "program") r.program = value;
    else if (key == "status") return ParseStatus(value, r.status);
    else if (key == "steps") {
        if (!ParseUnsigned(value, n) || n > 100000) return false;
        r.steps = static_cast<int>(n);
    } else if (key == "steps complete") {
        if (!ParseUnsigned(value, n) || n > 100000) return false;
        r.stepsComplete = static_cast<int>(n);
    } else if (key == "error") r.error = value;
    else if (key == "depends") {
        if (!SplitNameValue(value, name, rest)) return false;
        r.depends.push_back({name, rest});
    } else if (key == "description") {
        if (!SplitNameValue(value, name, rest)) return false;
        r.description = {name, rest};
    } else if (key == "written") {
        std::string hash;
        if (!SplitNameValue(value, name, rest)) return false;
        if (rest.rfind("fnv1a64:", 0) == 0) {
            hash = rest;
            const std::string both = name;
            if (!SplitNameValue(both, name, rest)) return false;
        }
        if (!ParseUnsigned(rest, n)) return false;
        r.written.push_back({name, n, hash});
    } else if (key == "not written") r.notWritten.push_back(value);
    else return false;
    return true;
}

} // namespace

const char* StatusName(RunRecord::Status status)
{
    switch (status) {
    case RunRecord::Status::Running: return "running";
    case RunRecord::Status::Complete: return "complete";
    case RunRecord::Status::Failed: return "failed";
    case RunRecord::Status::Interrupted: return "interrupted";
    }
    return "unknown";
}

std::string RunRecordPath(const std::string& folder, const std::string& fileTitle)
{
    return folder + fileTitle + ".run";
}

std::string FileHash(const std::string& path, std::uint64_t limit)
{
    FilePtr f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return "missing";
    std::uint64_t h = kFnvOffset, total = 0;
    unsigned char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        total += n;
        if (total > limit) return "too large";
        h = Fnv(h, buffer, n);
    }
    if (std::ferror(f.get()) != 0) return "unreadable";
    return HashText(h);
}

std::string TextHash(const std::string& text)
{
    return HashText(Fnv(kFnvOffset, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::string FilePrefixHash(const std::string& path, std::uint64_t length)
{
    FilePtr f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return "missing";
    std::uint64_t h = kFnvOffset, left = length;
    unsigned char buffer[1 << 16];
    while (left > 0) {
        const std::size_t want = left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
        const std::size_t n = std::fread(buffer, 1, want, f.get());
        if (n == 0) return std::ferror(f.get()) != 0 ? "unreadable" : "short";
        h = Fnv(h, buffer, n);
        left -= n;
    }
    return HashText(h);
}

bool GrowingFileHash::Extend(const std::string& path, std::uint64_t size)
{
    if (size < bytes) *this = GrowingFileHash{};
    if (size == bytes) return true;
    FilePtr f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f || fseeko(f.get(), static_cast<off_t>(bytes), SEEK_SET) != 0) return false;
    unsigned char buffer[1 << 16];
    while (bytes < size) {
        const std::uint64_t left = size - bytes;
        const std::size_t want = left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
        const std::size_t n = std::fread(buffer, 1, want, f.get());
        if (n == 0) return false;
        state = Fnv(state, buffer, n);
        bytes += n;
    }
    return true;
}

std::string GrowingFileHash::Text() const { return HashText(state); }

std::string WriteRunRecord(const std::string& path, const RunRecord& r) { return WriteFileAtomically(path, RecordText(r)); }

std::string RecordText(const RunRecord& r)
{
    std::string text = std::string(kFirstLine) + "\n";
    text += "program = " + r.program + "\n";
    text += std::string("status = ") + StatusName(r.status) + "\n";
    text += "steps = " + std::to_string(r.steps) + "\n";
    text += "steps complete = " + std::to_string(r.stepsComplete) + "\n";
    std::string error = r.error.substr(0, r.error.find('\n'));
    if (error.size() > 1000) error.resize(1000);
    if (!error.empty()) text += "error = " + error + "\n";
    for (const auto& d : r.depends) text += "depends = " + d.name + " " + d.hash + "\n";
    if (!r.description.name.empty()) text += "description = " + r.description.name + " " + r.description.hash + "\n";
    for (const auto& w : r.written)
        text += "written = " + w.name + " " + std::to_string(w.size) + (w.hash.empty() ? "" : " " + w.hash) + "\n";
    for (const auto& n : r.notWritten) text += "not written = " + n + "\n";

    return text;
}

std::optional<RunRecord> ReadRunRecord(const std::string& path, std::string& error)
{
    FilePtr f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        error = "there is no run record " + path;
        return std::nullopt;
    }
    std::string line, key, value;
    bool tooLong = false;
    if (!ReadBoundedLine(f.get(), line, kMaxRecordLine, tooLong) || line != kFirstLine) {
        error = "the run record " + path + " is not a Tavisk run record";
        return std::nullopt;
    }
    RunRecord r;
    std::size_t lines = 1;
    while (ReadBoundedLine(f.get(), line, kMaxRecordLine, tooLong)) {
        if (++lines > kMaxRecordLines || !SplitKey(line, key, value) || !ApplyLine(r, key, value)) {
            error = "the run record " + path + " is malformed at line " + std::to_string(lines) + ": \"" +
                    line.substr(0, 80) + "\"";
            return std::nullopt;
        }
    }
    if (tooLong) {
        error = "the run record " + path + " has a line longer than " + std::to_string(kMaxRecordLine) +
                " characters";
        return std::nullopt;
    }
    return r;
}

bool ModelLockHeld(const std::string& lockPath)
{
    const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = false;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
    else flock(fd, LOCK_UN);
    close(fd);
    return held;
}

std::string RunRecordMismatch(const RunRecord& r, const std::string& folder)
{
    if (r.program != kTaviskVersion)
        return "the results were computed by Tavisk " + r.program + ", this is Tavisk " + kTaviskVersion;
    for (const auto& d : r.depends) {
        const std::string now = FileHash(folder + d.name);
        if (now != d.hash) {
            if (now == "missing") return d.name + " no longer exists";
            if (d.hash == "missing") return d.name + " did not exist when the run was made";
            return d.name + " changed since the run";
        }
    }
    namespace fs = std::filesystem;
    for (const auto& w : r.written) {
        std::error_code ec;
        const auto size = fs::file_size(folder + w.name, ec);
        if (ec) return "the result file " + w.name + " no longer exists";
        // A run that did not finish may have written part of its next step
        // after the record last counted the complete ones (a kill between the
        // two writes); the readers stop at the complete steps, so only a
        // shorter file is a mismatch then.
        const bool unfinished = r.status != RunRecord::Status::Complete;
        if (unfinished ? size < w.size : size != w.size)
            return "the result file " + w.name + " holds " + std::to_string(size) + " bytes, the run wrote " +
                   std::to_string(w.size);
        // Same size is not same file: the format is fixed width, so another
        // model's file of the same grid, or an edited value, keeps the size.
        if (!w.hash.empty() && FilePrefixHash(folder + w.name, w.size) != w.hash)
            return "the result file " + w.name + " was changed since the run (its contents are not those the run wrote)";
    }
    return {};
}

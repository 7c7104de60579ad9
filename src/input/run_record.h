// The run record: a small text file next to the model (MODEL.run) that says
// which run the result files beside it belong to.
//
// A run rewrites it atomically (a temporary file renamed into place) when it
// starts, after every step and when it ends.  It holds the hash of every file
// the results depend on (the input file; with topographic stresses the .top
// and the topographic cache key), the program's version, the status, the
// steps complete, the result files written so far with their sizes, and the
// files that could not be written.  The readers of results (plot, export, the
// results view) trust result files only while the record matches the model
// as it is on disk now: a stale, failed or foreign set of files is never
// shown as this model's results.
//
// Format, one "key = value" a line, in this order:
//     Tavisk run record 1
//     program = 3.0.1
//     status = running | complete | failed | interrupted
//     steps = N
//     steps complete = K
//     error = first line of the error that ended a failed run
//     depends = NAME HASH        (one per file the results depend on)
//     description = NAME HASH    (the description MODEL.toml beside the input
//                                 file when the run started, if there was one)
//     written = NAME SIZE HASH   (one per result file written; HASH, of its
//                                 first SIZE bytes, since records of 3.x:
//                                 older records without it are checked by
//                                 size alone)
//     not written = NAME         (one per result file that could not be written)
// NAME is a file name in the model's folder; HASH is "fnv1a64:" and 16 hex
// digits, or "missing" for a file that did not exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RunRecord {
    enum class Status { Running, Complete, Failed, Interrupted };
    struct Dependency {
        std::string name;
        std::string hash;
    };
    struct Written {
        std::string name;
        std::uint64_t size = 0;
        std::string hash; // of the first `size` bytes; "" in records that predate it
    };

    std::string program;
    Status status = Status::Running;
    int steps = 0;
    int stepsComplete = 0;
    std::string error;
    std::vector<Dependency> depends;
    Dependency description; // name "" when there was none
    std::vector<Written> written;
    std::vector<std::string> notWritten;
};

const char* StatusName(RunRecord::Status status);

// folder + title + ".run"
std::string RunRecordPath(const std::string& folder, const std::string& fileTitle);

// "fnv1a64:<16 hex digits>" of the file's bytes, "missing" when it cannot be
// opened.  Reads in blocks, so a file of any size (or an endless one, up to
// `limit` bytes, after which "too large") is hashed in bounded memory.
std::string FileHash(const std::string& path, std::uint64_t limit = std::uint64_t{1} << 40);
// The same hash of a text.
std::string TextHash(const std::string& text);
// The same hash of the first `length` bytes of a file: "missing" when it
// cannot be opened, "short" when it holds fewer bytes.
std::string FilePrefixHash(const std::string& path, std::uint64_t length);

// The hash of a file that grows, kept up to date without reading it again
// from the start: Extend hashes the bytes from `bytes` to `size` (a file
// that became shorter is hashed again from its start).
struct GrowingFileHash {
    std::uint64_t state = 14695981039346656037ull;
    std::uint64_t bytes = 0;
    // False when the file cannot be read to `size`.
    bool Extend(const std::string& path, std::uint64_t size);
    std::string Text() const;
};

// The record's text, as WriteRunRecord writes it.
std::string RecordText(const RunRecord& record);

// Writes the record to `path` through a temporary file renamed into place, so
// a reader sees the old record or the new one, never half of one.  Returns
// "" on success, otherwise why it failed.
std::string WriteRunRecord(const std::string& path, const RunRecord& record);

// Reads a record; nullopt with `error` set when it is missing or malformed.
std::optional<RunRecord> ReadRunRecord(const std::string& path, std::string& error);

// Whether some process holds the model's lock (run/model_lock.h) at
// `lockPath` now.  A record left at "running" while nobody holds the lock was
// written by a run that was killed (or by a computer that stopped): its
// readers treat it as interrupted.  The probe takes a shared lock for an
// instant and lets it go; a missing lock file is a lock nobody holds.
bool ModelLockHeld(const std::string& lockPath);

// Why the record does not describe the files in `folder` as they are now
// (another program version, a dependency changed, a result file changed
// size or, where the record holds its hash, content); "" when it matches.
std::string RunRecordMismatch(const RunRecord& record, const std::string& folder);

// ModelLock: an advisory lock on a model, so that two commands never work on
// the same model's files at once.
//
// A run rewrites the report, the result files and the step code files that it
// reads back at every step; a second run, or a `check` (which rewrites the
// step code files), in the middle of it would interleave with them.  Every
// command that writes a model's files takes the lock first: an exclusive
// flock on MODEL.lock next to the input file, held until the object goes.
// The lock file holds a line naming the holder (command, process id, start
// time), so the command that is refused can say which one runs.  The kernel
// drops the lock when the holder's process ends, however it ends.
#pragma once

#include <string>

class ModelLock {
public:
    // Takes the lock of the model whose input file is `inputPath` (its files
    // are folder + title + ...); throws FatalError (tag LCK1) naming the
    // holder when another process holds it, when the lock file cannot be
    // created, or when the lock file would be the input file itself.
    ModelLock(const std::string& inputPath, const std::string& command);
    ~ModelLock();
    ModelLock(const ModelLock&) = delete;
    ModelLock& operator=(const ModelLock&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

// folder + title + ".lock" of the input file `inputPath`.
std::string ModelLockPath(const std::string& inputPath);

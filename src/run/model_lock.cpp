#include "run/model_lock.h"

#include "core/fatal_error.h"
#include "core/model_dat.h"

#include <filesystem>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The holder's line, read whole but bounded: it is one short line.
std::string ReadHolder(int fd)
{
    char buffer[512];
    const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return "another Tavisk command";
    std::string text(buffer, static_cast<std::size_t>(n));
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

std::string ModelLockPath(const std::string& inputPath)
{
    ModelFiles files;
    files.SetInputPath(inputPath);
    return files.m_folder + files.m_fileTitle + ".lock";
}

ModelLock::ModelLock(const std::string& inputPath, const std::string& command) : m_path(ModelLockPath(inputPath))
{
    std::error_code ec;
    if (std::filesystem::equivalent(inputPath, m_path, ec) && !ec)
        throw FatalError("The input file " + inputPath + " would be overwritten by the model's lock file: rename the "
                             "input file (the usual extension is .inp) - RI1b\n",
                         1);
    // Never through a symbolic link: emptying the lock file on release would
    // empty whatever the link points at.
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (m_fd < 0 && errno == ELOOP)
        throw FatalError("The lock file " + m_path + " of the model is a symbolic link: Tavisk does not write "
                         "through links it did not make; remove the link - LCK1\n",
                         1);
    struct stat st {};
    if (m_fd >= 0 && (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(m_fd);
        m_fd = -1;
        throw FatalError("The lock file " + m_path + " of the model is not a regular file (a folder, device or "
                         "pipe): remove it - LCK1\n",
                         1);
    }
    if (m_fd < 0) {
        throw FatalError("Could not create the lock file " + m_path + " of the model (" + std::strerror(errno) +
                             "): is its folder writable? - LCK1\n",
                         1);
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const std::string holder = ReadHolder(m_fd);
        close(m_fd);
        m_fd = -1;
        throw FatalError("The model is in use: " + holder + " is working on it (lock " + m_path +
                             "). Wait until it has ended, then try again - LCK1\n",
                         1);
    }
    char when[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    const std::string line =
        "tavisk " + command + " (process " + std::to_string(static_cast<long>(getpid())) + ", since " + when + ")\n";
    if (ftruncate(m_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = pwrite(m_fd, line.data(), line.size(), 0);
    }
}

ModelLock::~ModelLock()
{
    if (m_fd < 0) return;
    // The file stays: removing it would let a third process lock a new file
    // while a second one waits on the old one.
    if (ftruncate(m_fd, 0) != 0) {
    }
    flock(m_fd, LOCK_UN);
    close(m_fd);
}

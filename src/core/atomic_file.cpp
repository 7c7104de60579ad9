#include "core/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ReplaceableFileProblem(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return std::string("cannot be examined (") + std::strerror(errno) + ")";
    }
    if (S_ISLNK(st.st_mode)) return "is a symbolic link (Tavisk does not write through links it did not make)";
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (!S_ISREG(st.st_mode)) return "is a device or other special file, not a regular file";
    return {};
}

std::string InPlaceLinkProblem(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && S_ISCHR(target.st_mode)) return {};
    return "is a symbolic link (Tavisk does not write through links it did not make)";
}

std::string WriteFileAtomically(const std::string& path, const std::string& text,
                                const std::function<std::string(const std::string&)>& check)
{
    if (const std::string problem = ReplaceableFileProblem(path); !problem.empty()) return path + " " + problem;
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return "cannot create a temporary file next to " + path + " (" + std::strerror(errno) +
               "): is its folder writable?";
    // mkstemp makes 0600; a new file gets the usual mode, a replaced one its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return "could not write " + path + " completely (" + std::strerror(error) +
               "): is the disk full? The previous file is unchanged";
    }
    if (check) {
        if (std::string why = check(temp); !why.empty()) {
            ::unlink(temp.c_str());
            return why;
        }
    }
    // Checked again just before the rename: a link made meanwhile is not replaced.
    if (const std::string problem = ReplaceableFileProblem(path); !problem.empty()) {
        ::unlink(temp.c_str());
        return path + " " + problem;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return "could not replace " + path + " (" + std::strerror(e) + ")";
    }
    return {};
}

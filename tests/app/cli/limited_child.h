// The real tavisk program as a child process started with fork and exec, for
// the tests of races and full disks: several may run at once, and a child
// may be limited in the size of every file it writes (RLIMIT_FSIZE, which
// needs no privileges), which a full disk looks like to the program.
#pragma once

#include "support/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct LimitedChild {
    pid_t pid = -1;
    std::string outPath, errPath;
};

// Starts tavisk ARGS in `dir`; with `fileSizeLimit` > 0 no file of the child
// may grow beyond that many bytes (a write past it fails with EFBIG, as on a
// full disk; SIGXFSZ is ignored so that the program sees the error).
inline LimitedChild StartTavisk(const TempDir& dir, const std::vector<std::string>& args, long fileSizeLimit = 0,
                                const std::string& tag = "child")
{
    LimitedChild c;
    c.outPath = dir.File(tag + ".stdout");
    c.errPath = dir.File(tag + ".stderr");
    c.pid = fork();
    if (c.pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        const int out = open(c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        if (fileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(TAVISK_CLI_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TAVISK_CLI_PATH, argv.data());
        _exit(127);
    }
    return c;
}

// Waits for the child; its exit status (128 + signal when killed).
inline int WaitTavisk(const LimitedChild& c)
{
    int raw = 0;
    if (waitpid(c.pid, &raw, 0) != c.pid) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

struct ChildResult {
    int status = -1;
    std::string out, err;
};

inline ChildResult RunTavisk(const TempDir& dir, const std::vector<std::string>& args, long fileSizeLimit = 0)
{
    const LimitedChild c = StartTavisk(dir, args, fileSizeLimit);
    ChildResult r;
    r.status = WaitTavisk(c);
    r.out = ReadFile(c.outPath);
    r.err = ReadFile(c.errPath);
    return r;
}

// tavisk study STUDY.toml [--scheduler ADDRESS] [--workers N] [--resume]
//
// Studies run many models on a Dask cluster, and Dask is Python: the study
// itself lives in the Python package (tavisk.study).  This command only finds
// Python and the package and hands over to it, replacing this process, so
// that Ctrl-C and the exit status are the study's own.
#include "app/cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder holding this program (for the package beside it).
fs::path ProgramFolder()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

// Where the package `tavisk` is: TAVISK_PYTHONPATH when set, else the build
// tree's package beside this program, else the installed one.  "" when none.
std::string PackageFolder()
{
    if (const char* env = std::getenv("TAVISK_PYTHONPATH"); env && *env) return env;
    const fs::path here = ProgramFolder();
    std::error_code ec;
    for (const fs::path& candidate : {here / TAVISK_PYTHON_BUILD_SUBDIR, here / TAVISK_PYTHON_INSTALL_SUBDIR}) {
        if (fs::exists(candidate / "tavisk" / "study" / "__init__.py", ec)) return candidate.lexically_normal().string();
    }
    return "";
}

struct StudyOptions {
    std::string study, scheduler;
    int workers = 0;
    bool resume = false, serial = false, quiet = false;
};

int RunStudy(const StudyOptions& o)
{
    const std::string package = PackageFolder();
    if (package.empty()) {
        std::fprintf(stderr,
                     "tavisk study: the Python package tavisk is not installed beside this program; build it "
                     "(it needs pybind11 and Python 3) or set TAVISK_PYTHONPATH to the folder that holds it\n");
        return 2;
    }
    std::string path = package;
    if (const char* old = std::getenv("PYTHONPATH"); old && *old) path += std::string(":") + old;
    setenv("PYTHONPATH", path.c_str(), 1);

    const char* python = std::getenv("TAVISK_PYTHON");
    if (!python || !*python) python = TAVISK_PYTHON_EXECUTABLE;
    std::vector<std::string> args = {python, "-m", "tavisk.study", o.study};
    if (!o.scheduler.empty()) args.insert(args.end(), {"--scheduler", o.scheduler});
    if (o.workers > 0) args.insert(args.end(), {"--workers", std::to_string(o.workers)});
    if (o.resume) args.push_back("--resume");
    if (o.serial) args.push_back("--serial");
    if (o.quiet) args.push_back("--quiet");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(python, argv.data());
    std::fprintf(stderr, "tavisk study: cannot start %s: %s\n", python, std::strerror(errno));
    return 2;
}

} // namespace

void AddStudyCommand(CLI::App& app, CommandContext& context)
{
    auto options = std::make_shared<StudyOptions>();
    CLI::App* cmd = app.add_subcommand(
        "study", "Run a study of many models on a Dask cluster: sensitivities, a probability of pillar failure,\n"
                 "or a calibration against measurements (docs/studies.md)");
    cmd->add_option("study", options->study, "The study file (STUDY-study.toml)")->required();
    cmd->add_option("--scheduler", options->scheduler,
                    "Address of a running Dask scheduler (tcp://HOST:PORT); without it a local cluster is started");
    cmd->add_option("--workers", options->workers, "Worker processes of the local cluster (default: one per core)")
        ->check(CLI::Range(1, 4096));
    cmd->add_flag("--resume", options->resume, "Take the runs a stopped study finished from its cache");
    cmd->add_flag("--serial", options->serial, "Run every model in this process, without Dask");
    cmd->add_flag("--quiet", options->quiet, "Nothing on standard output and no progress line");
    cmd->callback([options, &context] { context.exitStatus = RunStudy(*options); });
}

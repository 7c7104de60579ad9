// Runs the real tavisk program as a child process in a test's folder and
// collects its exit status and both output streams.
#pragma once

#include "support/temp_dir.h"

#include <sys/wait.h>

#include <cstdlib>
#include <string>

struct TaviskResult {
    int status = -1;
    std::string out, err;
};

// Runs tavisk with `args` (already quoted as needed) in `dir`, with no input;
// `shell` goes before it in the same shell (a limit such as "ulimit -v N;").
inline TaviskResult Tavisk(const TempDir& dir, const std::string& args, const std::string& shell = "")
{
    const std::string command = "cd '" + dir.path().string() + "' && " + shell + " '" + TAVISK_CLI_PATH + "' " + args +
                                " > tavisk.stdout 2> tavisk.stderr < /dev/null";
    const int raw = std::system(command.c_str());
    TaviskResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(dir.File("tavisk.stdout"));
    r.err = ReadFile(dir.File("tavisk.stderr"));
    return r;
}

inline bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The smallest description that builds: one seam of 20 x 20 elements of 5 ft,
// one step that mines a room.
inline const char* kSmallDescription = R"(title = "cli"
[units]
length = "ft"
stress = "psi"
[rock]
poissons_ratio = 0.25
modulus = 2e6
lamination = 30
stress_gradient = 1.1
[[material]]
name = "coal"
law = "strain softening coal"
peak_stress = 3000
peak_strain = 0.01
residual_stress = 1000
residual_strain = 0.03
poissons_ratio = 0.3
[grid]
element = 5
size = [20, 20]
[[seam]]
name = "s"
depth = 500
thickness = 6
fill = "coal"
[[step]]
[[step.change]]
name = "room"
rectangle = { x = [40, 60], y = [35, 65] }
)";

// Small finished runs written on the fly: an input file head, result files in
// the exact layout the run writes (line 1 with "%3i, %7i, %12.5g, %3i, %3i,
// %12.5g, %12.5g", names padded to 25 characters, units right-aligned in 25,
// "%12.5g" values), and step code files.
#pragma once

#include "core/version.h"
#include "input/run_record.h"

#include <filesystem>
#include "core/fatal_error.h"
#include "support/inp_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct ResultContent {
    int steps = 2;
    int nx = 10, ny = 20;
    double width = 5.0;
    double originX = 100.0, originY = -50.0;
    std::vector<std::string> names = {"Seam Convergence", "Total Vertical Stress", "Overburden Stress"};
    std::vector<std::string> units = {"m", "MPa", "MPa"};
    // Value of column c (from 0) of element (x, y) at a step.
    std::function<double(int step, int c, int x, int y)> value = [](int step, int c, int x, int y) {
        return step * 1000.0 + c * 100.0 + x + y * 0.01;
    };
};

inline std::string Printf(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// The text of a result file.  Extra columns after the first three are written
// with ",%12.5g" like the one-column groups of the run.
inline std::string ResultText(const ResultContent& r)
{
    char buf[256];
    std::string t;
    std::snprintf(buf, sizeof buf, "%3i, %7i, %12.5g, %3i, %3i, %12.5g, %12.5g\n", r.steps, r.nx * r.ny, r.width, r.nx,
                  r.ny, r.originX, r.originY);
    t += buf;
    std::snprintf(buf, sizeof buf, "%3i,", static_cast<int>(r.names.size()));
    t += buf;
    for (std::size_t c = 0; c < r.names.size(); ++c) {
        std::snprintf(buf, sizeof buf, c == 0 ? "%-25s" : ",%-25s", r.names[c].c_str());
        t += buf;
    }
    t += "\n";
    std::snprintf(buf, sizeof buf, "%3i,", static_cast<int>(r.units.size()));
    t += buf;
    for (std::size_t c = 0; c < r.units.size(); ++c) {
        std::snprintf(buf, sizeof buf, c == 0 ? "%25s" : ",%25s", r.units[c].c_str());
        t += buf;
    }
    t += "\n";
    const int C = static_cast<int>(r.names.size());
    for (int n = 1; n <= r.steps; ++n)
        for (int x = 1; x <= r.nx; ++x)
            for (int y = 1; y <= r.ny; ++y) {
                for (int c = 0; c < C; ++c)
                    t += Printf(c == 0 ? "%12.5g" : (c < 3 ? ", %12.5g" : ",%12.5g"), r.value(n, c, x, y));
                t += "\n";
            }
    return t;
}

// The text of the FatalError that `read` throws (the readers' one error);
// "" when it throws none.
template <class F>
std::string ErrorOf(F&& read)
{
    try {
        read();
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Status(), 1) << e.Message();
        return e.Message();
    }
    return "";
}

// The value as the file holds it: printed with "%12.5g" and read back.
inline double AsWritten(double v) { return std::strtod(Printf("%12.5g", v).c_str(), nullptr); }

// The input file of such a run, written by the engine's writer (InpBuilder):
// `seams` seams at (originX, originY, -100 * s), 2 thick, the grid and steps
// of `r`, and in every step the elements `mined` gives as '1', the rest 'A'.
inline InpBuilder RunInput(const std::string& title, int seams, int unitSystem, const ResultContent& r,
                           const std::function<bool(int, int, int)>& mined = [](int, int, int) { return false; })
{
    InpBuilder b;
    b.title = title;
    b.units = unitSystem;
    b.width = r.width;
    b.nx = r.nx;
    b.ny = r.ny;
    b.steps = r.steps;
    b.seams.clear();
    for (int s = 1; s <= seams; ++s) b.seams.push_back({r.originX, r.originY, -100.0 * s, 2.0});
    b.code = [mined](int, int s, int x, int y) { return mined(s, x, y) ? '1' : 'A'; };
    return b;
}

inline std::string InputText(const std::string& title, int seams, int unitSystem, const ResultContent& r)
{
    return RunInput(title, seams, unitSystem, r).Text();
}

// A step code file: for every seam NY rows (y = NY first) of NX codes;
// mined(seam, x, y) elements get '1', the others 'A'.
inline std::string CodesText(int seams, int nx, int ny, const std::function<bool(int, int, int)>& mined)
{
    std::string t;
    for (int s = 1; s <= seams; ++s)
        for (int y = ny; y >= 1; --y) {
            for (int x = 1; x <= nx; ++x) t += mined(s, x, y) ? '1' : 'A';
            t += '\n';
        }
    return t;
}

// A complete finished run in `dir`: title.inp, title.f1 .. title.f<seams>,
// title_Step1.chr .. title_Step<steps>.chr.  Returns the input file's path.
inline std::string WriteRun(const TempDir& dir, const std::string& title, int seams, const ResultContent& r,
                            const std::function<bool(int, int, int)>& mined = [](int, int, int) { return false; },
                            int unitSystem = 3)
{
    const std::string input = RunInput("Test model " + title, seams, unitSystem, r, mined).WriteTo(dir.File(title + ".inp"));
    for (int s = 1; s <= seams; ++s) dir.Write(title + ".f" + std::to_string(s), ResultText(r));
    for (int n = 1; n <= r.steps; ++n)
        dir.Write(title + "_Step" + std::to_string(n) + ".chr", CodesText(seams, r.nx, r.ny, mined));
    // The record of a complete run of these files, as a run writes it, so
    // that the readers that consult it (the design outputs) take them.
    RunRecord record;
    record.program = kTaviskVersion;
    record.status = RunRecord::Status::Complete;
    record.steps = record.stepsComplete = r.steps;
    record.depends.push_back({title + ".inp", FileHash(input)});
    for (int s = 1; s <= seams; ++s) {
        const std::string name = title + ".f" + std::to_string(s);
        const std::uint64_t size = std::filesystem::file_size(dir.File(name));
        record.written.push_back({name, size, FilePrefixHash(dir.File(name), size)});
    }
    WriteRunRecord(dir.File(title + ".run"), record);
    return input;
}

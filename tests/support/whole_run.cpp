#include "support/whole_run.h"

#include "core/fatal_error.h"
#include "core/progress_display.h"
#include "input/print_input.h"
#include "input/read_input.h"
#include "run/run_model.h"
#include "support/reference_kernels.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

int LiteralKernels::SeamSOR(CModelDat& m, const SeamSolve& g, std::FILE* report) const
{
    return reference::SeamSOR(m, g.disp, g.codes, g.seam, g.nx, g.ny, g.width, g.thickness, g.loads.stress,
                              g.loads.overburden, g.loads.mirror, g.loads.interseam, report, false);
}

int LiteralKernels::SeamSORFault(CModelDat& m, const SeamSolve& g, std::FILE* report) const
{
    return reference::SeamSOR(m, g.disp, g.codes, g.seam, g.nx, g.ny, g.width, g.thickness, g.loads.stress,
                              g.loads.overburden, g.loads.mirror, g.loads.interseam, report, true);
}

// The literal loops run on one thread whatever the run control says.
void LiteralKernels::InterseamStress(const RockMass& rock, const RunControl&, ProgressDisplay& display,
                                     const Grid& src, const Grid& dst, double h, bool mirror) const
{
    reference::InterseamStress(rock, display, src.v, src.nx, src.ny, src.width, src.x0, src.y0, dst.v,
                               dst.nx, dst.ny, dst.width, dst.x0, dst.y0, h, mirror ? 1 : 0);
}

void LiteralKernels::RemoteDisplacements(const RockMass& rock, const RunControl&, ProgressDisplay& display,
                                         Notices& notices, const Grid& src, const Grid& dst, double h,
                                         bool mirror) const
{
    reference::RemoteDisplacements(rock, display, notices, src.v, src.nx, src.ny, src.width, src.x0, src.y0,
                                   dst.v, dst.nx, dst.ny, dst.width, dst.x0, dst.y0, h, mirror ? 1 : 0);
}

namespace {

// The element's code before ribs are marked: '1' mined, 'E' gob, 'c' coal
// (the layout of scripts/make_perf_model.py for two seams).
char Layout(int n, int steps, int step, int seam, int x, int y)
{
    if (seam == 1) {
        // Rooms 2 elements wide on 6-element centres: 4 x 4 element pillars.
        const int lo = n / 5 + 1, hi = 4 * n / 5;
        if (x >= lo && x <= hi && y >= lo && y <= hi && ((x - lo) % 6 < 2 || (y - lo) % 6 < 2)) return '1';
        return 'c';
    }
    // Longwall panels 25 elements wide between two-entry gate roads on
    // 30-element centres over the middle four fifths of the grid.
    const int first = n / 10 + 1, last = 9 * n / 10;
    if (x < first || x > last || y < first || y > last) return 'c';
    const int r = (y - first) % 30;
    if (r == 0 || r == 4) return '1';
    if (step >= 2 && r >= 5 && x > first) {
        const int face = first + ((last - first) * (step - 1)) / (steps - 1);
        if (x == face) return '1';
        if (x < face) return 'E';
    }
    return 'c';
}

} // namespace

InpBuilder TwoSeamModel(int n, int steps)
{
    InpBuilder b;
    b.title = "Two seams: room-and-pillar workings over a longwall panel, surface effects, remote strains";
    b.poisson = 0.25;
    b.modulus = 1.5e10;
    b.layer = 25.0;
    b.units = 2;
    b.materials = {
        {2, 17.0e6, 0.0085, 4.0e6, 0.0255, 0.3},  // A upper seam rib
        {2, 43.0e6, 0.0215, 20.0e6, 0.0645, 0.3}, // B upper seam core and solid coal
        {2, 15.0e6, 0.0075, 3.5e6, 0.0225, 0.3},  // C lower seam rib
        {2, 37.0e6, 0.0185, 15.0e6, 0.0555, 0.3}, // D lower seam core and solid coal
        {4, 1.0e6, 0.10, 2.0e8, 1.0, 0.25},       // E bi-linear gob
    };
    b.width = 10.0;
    b.nx = b.ny = n;
    b.gradient = 25000.0;
    b.seams = {InpBuilder::Seam{0, 0, -60, 2.0}, InpBuilder::Seam{0, 0, -100, 2.5}};
    b.relax = 1.3;
    b.tol = 1.0e-5;
    b.maxIterations = 5000;
    b.steps = steps;
    b.surface = 1;
    b.remote = 1;
    b.bcNorth = b.bcEast = b.bcSouth = b.bcWest = 1;
    b.code = [n, steps](int step, int seam, int x, int y) {
        const char c = Layout(n, steps, step, seam, x, y);
        if (c != 'c') return c;
        // Coal next to an opening or gob is rib coal.
        bool rib = false;
        for (int dx = -1; dx <= 1 && !rib; ++dx)
            for (int dy = -1; dy <= 1 && !rib; ++dy) {
                const int a = x + dx, q = y + dy;
                if (a >= 1 && a <= n && q >= 1 && q <= n && Layout(n, steps, step, seam, a, q) != 'c') rib = true;
            }
        if (seam == 1) return rib ? 'A' : 'B';
        return rib ? 'C' : 'D';
    };
    return b;
}

long RunModelIn(CModelDat& model, const std::string& inp, const SeamKernels& kernels)
{
    SilentDisplay display;
    QuietNotices notices;
    model.m_pDlg = &display;
    model.m_pNotices = &notices;
    model.SetInputPath(inp);
    ReadInput(model);
    PrintInput(model);
    display.m_runStartTime = NowSeconds();
    RunModel(model, kernels);
    model.m_pDlg = nullptr;
    model.m_pNotices = nullptr;

    // Total of the "SOR took N iterations" lines of the report.
    long total = 0;
    std::istringstream report(ReadFile(model.m_outputPath));
    const std::string key = "SOR took ";
    for (std::string line; std::getline(report, line);) {
        const auto p = line.find(key);
        if (p != std::string::npos) total += std::atol(line.c_str() + p + key.size());
    }
    return total;
}

std::vector<std::string> ResultFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        // The report and the input, and the run's own bookkeeping (the run
        // record holds the input file's hash, the lock who ran it).
        if (ext == ".out" || ext == ".inp" || ext == ".run" || ext == ".lock") continue;
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The comma-separated fields of a line, blanks around them removed.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        std::string f = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto b = f.find_first_not_of(" \t\r");
        const auto e = f.find_last_not_of(" \t\r");
        fields.push_back(b == std::string::npos ? std::string() : f.substr(b, e - b + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

bool Number(const std::string& t, double& v)
{
    if (t.empty()) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return *end == '\0';
}

// Equal as printed, or one unit apart in the fifth significant digit.
bool Agree(double a, double b)
{
    if (a == b) return true;
    const double big = std::max(std::fabs(a), std::fabs(b));
    const double unit = std::pow(10.0, std::floor(std::log10(big)) - 4);
    return std::fabs(a - b) <= unit * (1 + 1e-9);
}

} // namespace

std::string CompareResultFiles(const std::string& a, const std::string& b)
{
    const std::vector<std::string> x = Lines(ReadFile(a)), y = Lines(ReadFile(b));
    const std::string name = std::filesystem::path(a).filename().string();
    if (x.empty()) return name + " is empty or missing";
    if (x.size() != y.size())
        return name + ": " + std::to_string(x.size()) + " lines against " + std::to_string(y.size());
    // Largest magnitude of each column, to tell how small a differing value is.
    std::vector<double> columnMax;
    std::string first;
    long values = 0, differing = 0;
    double worst = 0; // largest difference relative to its column's largest value
    std::vector<std::pair<std::size_t, double>> diffs;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const std::vector<std::string> f = Fields(x[n]), g = Fields(y[n]);
        if (f.size() != g.size())
            return name + ": line " + std::to_string(n + 1) + " has " + std::to_string(f.size()) + " fields against " +
                   std::to_string(g.size());
        if (columnMax.size() < f.size()) columnMax.resize(f.size(), 0.0);
        for (std::size_t c = 0; c < f.size(); ++c) {
            double u = 0, v = 0;
            const bool numbers = Number(f[c], u) && Number(g[c], v);
            if (numbers) {
                ++values;
                columnMax[c] = std::max(columnMax[c], std::fabs(u));
            }
            if (f[c] == g[c] || (numbers && Agree(u, v))) continue;
            if (differing++ == 0)
                first = "line " + std::to_string(n + 1) + " field " + std::to_string(c + 1) + ": " + f[c] +
                        " against " + g[c];
            if (numbers) diffs.emplace_back(c, std::fabs(u - v));
            else worst = 1;
        }
    }
    if (differing == 0) return "";
    for (const auto& [c, d] : diffs)
        worst = std::max(worst, columnMax[c] > 0 ? d / columnMax[c] : 1.0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2g", worst);
    return name + ": " + std::to_string(differing) + " of " + std::to_string(values) + " values differ, first at " +
           first + "; the largest difference is " + buf + " of its column's largest value";
}

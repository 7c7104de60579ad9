#include "results/pillar_table.h"

#include "core/number_format.h"
#include "core/material_laws.h"
#include "evaluation/pillar_strength.h"
#include "results/read_error.h"
#include "results/text_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Material index of a code character (A..Z, a..z give 0..51), -1 for any
// other (mined out).
int MaterialIndex(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    return -1;
}

// Coal (types 1..3) stands; mined-out elements and gob are excavation.
bool IsCoal(const MaterialTable& m, char code)
{
    const int k = MaterialIndex(code);
    if (k < 0 || k >= m.m_numMaterials) return false;
    const int t = m.m_materialType[k];
    return t >= 1 && t <= 3;
}

} // namespace

struct PillarHistory::Region {
    std::vector<int> cells; // entries (y - 1) * nx + (x - 1)
};

PillarHistory::PillarHistory(PillarSeam seam) : m_seam(std::move(seam)) {}

namespace {

// Labels the connected coal regions (shared edges); returns the regions in
// the order of their first element (x outer, y inner, as the run scans).
std::vector<std::vector<int>> LabelRegions(const PillarSeam& s, const std::vector<char>& codes,
                                           std::vector<int>& label)
{
    const int nx = s.nx, ny = s.ny;
    label.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), -1);
    std::vector<int> sizes;
    std::vector<int> stack;
    for (int x = 1; x <= nx; ++x)
        for (int y = 1; y <= ny; ++y) {
            const int start = (y - 1) * nx + (x - 1);
            if (label[static_cast<std::size_t>(start)] >= 0 || !IsCoal(s.materials, codes[static_cast<std::size_t>(start)]))
                continue;
            const int id = static_cast<int>(sizes.size());
            sizes.push_back(0);
            label[static_cast<std::size_t>(start)] = id;
            stack.push_back(start);
            while (!stack.empty()) {
                const int c = stack.back();
                stack.pop_back();
                ++sizes.back();
                const int cx = c % nx + 1, cy = c / nx + 1;
                const int next[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
                for (const auto& n : next) {
                    if (n[0] < 1 || n[0] > nx || n[1] < 1 || n[1] > ny) continue;
                    const int i = (n[1] - 1) * nx + (n[0] - 1);
                    if (label[static_cast<std::size_t>(i)] >= 0 || !IsCoal(s.materials, codes[static_cast<std::size_t>(i)]))
                        continue;
                    label[static_cast<std::size_t>(i)] = id;
                    stack.push_back(i);
                }
            }
        }
    // Each region's cells in increasing index order, by one pass over the
    // labels (a sort of the flood fill's order gave the same lists).
    std::vector<std::vector<int>> regions(sizes.size());
    for (std::size_t id = 0; id < sizes.size(); ++id) regions[id].reserve(static_cast<std::size_t>(sizes[id]));
    for (std::size_t i = 0; i < label.size(); ++i)
        if (label[i] >= 0) regions[static_cast<std::size_t>(label[i])].push_back(static_cast<int>(i));
    return regions;
}

// At or past the Peak Strain of its law (a law without a peak never yields).
bool Yielded(const MaterialTable& m, char code, double strain)
{
    const int k = MaterialIndex(code);
    const tavisk::laws::MaterialLaw* law = tavisk::laws::LawOfType(m.m_materialType[k]);
    return law != nullptr && law->peakStrain >= 0 && strain >= m.m_materialProps[k][law->peakStrain];
}

// Yielded width from each rib, measured along the pillar's centre lines (the
// middle column for the north and south ribs, the middle row for the east and
// west ones; both middle lines of an even extent, the wider run): the run of
// yielded elements from the outermost element of the line inwards.  Corners,
// where two ribs meet, would overstate it.
void RibYield(const PillarSeam& s, const std::vector<int>& label, int id, const std::vector<unsigned char>& yielded,
              PillarRecord& r)
{
    const int nx = s.nx;
    auto inRegion = [&](int x, int y) {
        return x >= 1 && x <= s.nx && y >= 1 && y <= s.ny &&
               label[static_cast<std::size_t>((y - 1) * nx + (x - 1))] == id;
    };
    auto isYielded = [&](int x, int y) { return yielded[static_cast<std::size_t>((y - 1) * nx + (x - 1))] != 0; };
    // Yielded run from (x, y) in steps of (dx, dy) while in the region.
    auto run = [&](int x, int y, int dx, int dy) {
        int n = 0;
        for (; inRegion(x, y) && isYielded(x, y); x += dx, y += dy) ++n;
        return n;
    };
    int width[4] = {0, 0, 0, 0};
    for (int x : {(r.xFirst + r.xLast) / 2, (r.xFirst + r.xLast + 1) / 2}) {
        int top = r.yLast, bottom = r.yFirst;
        while (top >= r.yFirst && !inRegion(x, top)) --top;
        while (bottom <= r.yLast && !inRegion(x, bottom)) ++bottom;
        if (top < r.yFirst) continue;
        width[kNorth] = std::max(width[kNorth], run(x, top, 0, -1));
        width[kSouth] = std::max(width[kSouth], run(x, bottom, 0, 1));
    }
    for (int y : {(r.yFirst + r.yLast) / 2, (r.yFirst + r.yLast + 1) / 2}) {
        int east = r.xLast, west = r.xFirst;
        while (east >= r.xFirst && !inRegion(east, y)) --east;
        while (west <= r.xLast && !inRegion(west, y)) ++west;
        if (east < r.xFirst) continue;
        width[kEast] = std::max(width[kEast], run(east, y, -1, 0));
        width[kWest] = std::max(width[kWest], run(west, y, 1, 0));
    }
    const bool sym[4] = {s.symNorth && r.yLast == s.ny, s.symEast && r.xLast == s.nx, s.symSouth && r.yFirst == 1,
                         s.symWest && r.xFirst == 1};
    for (int side = 0; side < 4; ++side) r.ribYield[side] = sym[side] ? kNaN : width[side] * s.width;
}

// Extent in elements of the true (mirrored) region along one axis: doubled
// at one symmetry edge, endless (0) at two.
int TrueExtent(int first, int last, int n, bool symLow, bool symHigh, int& mirror)
{
    const bool low = symLow && first == 1, high = symHigh && last == n;
    mirror = (low && high) ? 0 : (low || high) ? 2 : 1;
    if (mirror == 0) return 0;
    if (low) return 2 * last;
    if (high) return 2 * (n - first + 1);
    return last - first + 1;
}

void CoreWidth(const PillarSeam& s, const std::vector<int>& cells, const std::vector<unsigned char>& yielded,
               PillarRecord& r)
{
    int x0 = s.nx + 1, x1 = 0, y0 = s.ny + 1, y1 = 0;
    for (int c : cells) {
        if (yielded[static_cast<std::size_t>(c)] != 0) continue;
        const int x = c % s.nx + 1, y = c / s.nx + 1;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    if (x1 == 0) {
        r.coreWidth = 0;
        return;
    }
    // The core is mirrored with its pillar when it reaches the symmetry edge.
    int mx = 1, my = 1;
    const int ex = TrueExtent(x0, x1, s.nx, s.symWest && r.xFirst == 1, s.symEast && r.xLast == s.nx, mx);
    const int ey = TrueExtent(y0, y1, s.ny, s.symSouth && r.yFirst == 1, s.symNorth && r.yLast == s.ny, my);
    if (mx == 0) r.coreWidth = ey * s.width;
    else if (my == 0) r.coreWidth = ex * s.width;
    else r.coreWidth = std::min(ex, ey) * s.width;
}

// The Mark-Bieniawski strength of a pillar wholly of field-data coal, from
// its true width and length (set before) and the mean local height of its
// elements.  A pillar that does not fill its bounding box is irregular:
// w = 4 A / P, P its rib length without the symmetry edges (so a half or a
// quarter gives the true pillar's ratio), l = A / w.
void EmpiricalStrength(const PillarSeam& s, const std::vector<int>& cells, const std::vector<int>& label, int id,
                       const std::vector<char>& codes, PillarRecord& r)
{
    if (s.fieldStrength.empty() || r.abutment) return;
    double strength = 0, height = 0;
    for (int c : cells) {
        const auto k = static_cast<std::size_t>(MaterialIndex(codes[static_cast<std::size_t>(c)]));
        if (!(s.fieldStrength[k] > 0)) return;
        strength += s.fieldStrength[k];
        height += s.fieldHeight[k];
    }
    const double N = static_cast<double>(cells.size());
    strength /= N;
    height /= N;
    r.localHeight = height;
    double w = r.width, l = r.length;
    const bool continuous = r.mirrorX == 0 || r.mirrorY == 0;
    if (w <= 0) return; // runs on without end both ways
    const int box = (r.xLast - r.xFirst + 1) * (r.yLast - r.yFirst + 1);
    if (!continuous && box != r.elements) {
        long edges = 0;
        for (int c : cells) {
            const int x = c % s.nx + 1, y = c / s.nx + 1;
            auto open = [&](int a, int b, bool symmetry) {
                if (a < 1 || a > s.nx || b < 1 || b > s.ny) return !symmetry;
                return label[static_cast<std::size_t>((b - 1) * s.nx + (a - 1))] != id;
            };
            edges += open(x - 1, y, s.symWest) + open(x + 1, y, s.symEast) + open(x, y - 1, s.symSouth) +
                     open(x, y + 1, s.symNorth);
        }
        if (edges == 0) return;
        w = 4 * r.area / (static_cast<double>(edges) * s.width);
        l = r.area / w;
    }
    const double wl = continuous ? 0 : w / l;
    r.empiricalStrength = strength * (0.64 + 0.54 * w / height - 0.18 * w * wl / height);
}

} // namespace

std::vector<PillarRecord> PillarHistory::AddStep(const PillarStepData& d)
{
    const PillarSeam& s = m_seam;
    const int nx = s.nx;
    const double area1 = s.width * s.width;
    std::vector<int> label;
    const std::vector<std::vector<int>> regions = LabelRegions(s, d.codes, label);

    std::vector<unsigned char> yielded(d.codes.size(), 0);
    for (std::size_t i = 0; i < d.codes.size(); ++i)
        if (label[i] >= 0) yielded[i] = Yielded(s.materials, d.codes[i], d.convergence[i] / s.thickness) ? 1 : 0;

    std::vector<PillarRecord> out;
    out.reserve(regions.size());
    for (std::size_t id = 0; id < regions.size(); ++id) {
        const std::vector<int>& cells = regions[id];
        PillarRecord r;
        r.seam = s.seam;
        r.step = d.step;
        r.elements = static_cast<int>(cells.size());
        r.xFirst = nx + 1;
        r.yFirst = s.ny + 1;
        int count[kMaxMaterials] = {};
        double stressSum = 0, strainSum = 0, multiSum = 0, cx = 0, cy = 0;
        int numYielded = 0;
        r.peakStress = -HUGE_VAL;
        for (int c : cells) {
            const int x = c % nx + 1, y = c / nx + 1;
            const auto i = static_cast<std::size_t>(c);
            r.xFirst = std::min(r.xFirst, x);
            r.xLast = std::max(r.xLast, x);
            r.yFirst = std::min(r.yFirst, y);
            r.yLast = std::max(r.yLast, y);
            const int k = MaterialIndex(d.codes[i]);
            ++count[k];
            if (!HasPillarCurve(s.materials, k)) r.elasticCoal = true;
            stressSum += d.stress[i];
            strainSum += d.convergence[i] / s.thickness;
            if (!d.multiSeamStress.empty()) multiSum += d.multiSeamStress[i];
            r.peakStress = std::max(r.peakStress, d.stress[i]);
            numYielded += yielded[i];
            cx += s.originX + (x - 0.5) * s.width;
            cy += s.originY + (y - 0.5) * s.width;
            for (const YieldPillarTag& t : s.yieldTags)
                if (t.Contains(s.seam, x, y)) r.yieldPillar = true;
        }
        const int N = r.elements;
        r.centroidX = cx / N;
        r.centroidY = cy / N;
        r.minX = s.originX + (r.xFirst - 1) * s.width;
        r.maxX = s.originX + r.xLast * s.width;
        r.minY = s.originY + (r.yFirst - 1) * s.width;
        r.maxY = s.originY + r.yLast * s.width;
        r.area = N * area1;
        r.meanStress = stressSum / N;
        r.load = stressSum * area1;
        r.yieldedFraction = static_cast<double>(numYielded) / N;
        r.multiSeamStress = d.multiSeamStress.empty() ? kNaN : multiSum / N;

        const bool touchN = r.yLast == s.ny, touchE = r.xLast == nx, touchS = r.yFirst == 1, touchW = r.xFirst == 1;
        r.abutment = (touchN && !s.symNorth) || (touchE && !s.symEast) || (touchS && !s.symSouth) ||
                     (touchW && !s.symWest) || (touchN && touchE && touchS && touchW);
        const int ex = TrueExtent(r.xFirst, r.xLast, nx, s.symWest, s.symEast, r.mirrorX);
        const int ey = TrueExtent(r.yFirst, r.yLast, s.ny, s.symSouth, s.symNorth, r.mirrorY);
        const bool continuous = r.mirrorX == 0 || r.mirrorY == 0;
        if (continuous) {
            r.width = (r.mirrorX == 0 ? ey : ex) * s.width;
            if (r.mirrorX == 0 && r.mirrorY == 0) r.width = 0;
        } else {
            r.width = std::min(ex, ey) * s.width;
            r.length = std::max(ex, ey) * s.width;
            r.trueArea = r.area * r.mirrorX * r.mirrorY;
        }
        EmpiricalStrength(s, cells, label, static_cast<int>(id), d.codes, r);
        RibYield(s, label, static_cast<int>(id), yielded, r);
        CoreWidth(s, cells, yielded, r);

        if (!r.abutment && !r.elasticCoal) {
            const PillarTableStrength strength = PillarCurveStrength(s.materials, count, N);
            const PillarFactorPair f = PillarFactors({strength.strain, strength.stress}, stressSum / N, strainSum / N);
            r.hasFactor = true;
            r.noPeak = strength.noPeak;
            r.strength = strength.stress;
            r.strengthStrain = strength.strain;
            r.stressFactor = f.stressFactor;
            r.strainFactor = f.strainFactor;
        }

        // The same element set as a region of the previous step keeps its
        // id and the step and load it was formed with.
        r.id = 0;
        if (!m_prevLabel.empty()) {
            const int before = m_prevLabel[static_cast<std::size_t>(cells.front())];
            if (before >= 0 && m_prev[static_cast<std::size_t>(before)].elements == N &&
                m_prev[static_cast<std::size_t>(before)].abutment == r.abutment &&
                std::all_of(cells.begin(), cells.end(),
                            [&](int c) { return m_prevLabel[static_cast<std::size_t>(c)] == before; })) {
                const PillarRecord& p = m_prev[static_cast<std::size_t>(before)];
                r.id = p.id;
                r.formedStep = p.formedStep;
                r.formedLoad = p.formedLoad;
            }
        }
        if (r.id == 0) {
            r.id = m_nextId++;
            r.formedStep = d.step;
            r.formedLoad = r.load;
        }
        out.push_back(r);
    }
    m_prevLabel = std::move(label);
    m_prev = out;
    return out;
}

std::string PillarRecord::Flags() const
{
    std::vector<std::string> f;
    // Of the solid coal only its kind matters, not how it is mirrored.
    if (abutment) f.emplace_back("abutment");
    else if (mirrorX == 0 || mirrorY == 0) f.emplace_back("continuous");
    else if (mirrorX * mirrorY == 2) f.emplace_back("half");
    else if (mirrorX * mirrorY == 4) f.emplace_back("quarter");
    if (elasticCoal) f.emplace_back("elastic-coal-no-peak");
    if (hasFactor && noPeak) f.emplace_back("no peak");
    if (PastPeak()) f.emplace_back("past-peak");
    if (yieldPillar) f.emplace_back("yield-pillar");
    std::string text;
    for (const std::string& s : f) text += (text.empty() ? "" : ";") + s;
    return text;
}

// ---- Yield-pillar tags --------------------------------------------------------------

std::string YieldPillarTagPath(const ModelPaths& paths) { return paths.folder + paths.fileTitle + "_yield_pillars.txt"; }

std::vector<YieldPillarTag> ReadYieldPillarTags(const std::string& path, int seams, int nx, int ny)
{
    std::vector<YieldPillarTag> tags;
    std::ifstream in(path);
    if (!in) return tags;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        std::string spaced = t;
        std::replace(spaced.begin(), spaced.end(), ',', ' ');
        std::istringstream fields(spaced);
        long v[5];
        int n = 0;
        while (n < 5 && fields >> v[n]) ++n;
        std::string rest;
        const bool extra = static_cast<bool>(fields >> rest);
        YieldPillarTag tag{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                           static_cast<int>(v[3]), static_cast<int>(v[4])};
        if (n < 5 || extra || tag.seam < 1 || tag.seam > seams || tag.x1 < 1 || tag.x2 > nx || tag.x1 > tag.x2 ||
            tag.y1 < 1 || tag.y2 > ny || tag.y1 > tag.y2)
            throw ResultError(path + " line " + std::to_string(lineNo) +
                        ": expected \"seam, x1, y1, x2, y2\" (whole numbers, seam 1 to " + std::to_string(seams) +
                        ", 1 <= x1 <= x2 <= " + std::to_string(nx) + ", 1 <= y1 <= y2 <= " + std::to_string(ny) +
                        "), found \"" + t + "\"");
        tags.push_back(tag);
    }
    return tags;
}

std::string StepStagePath(const ModelPaths& paths) { return paths.folder + paths.fileTitle + "_stages.txt"; }

std::map<int, std::string> ReadStepStages(const std::string& path, int steps)
{
    std::map<int, std::string> stages;
    std::ifstream in(path);
    if (!in) return stages;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        const auto comma = t.find(',');
        const std::string number = Trim(t.substr(0, comma));
        char* end = nullptr;
        const long step = std::strtol(number.c_str(), &end, 10);
        if (comma == std::string::npos || number.empty() || *end != '\0' || step < 1 || step > steps)
            throw ResultError(path + " line " + std::to_string(lineNo) + ": expected \"step, stage\" (step 1 to " +
                              std::to_string(steps) + "), found \"" + t + "\"");
        stages[static_cast<int>(step)] = Trim(t.substr(comma + 1));
    }
    return stages;
}

std::string FieldCoalPath(const ModelPaths& paths) { return paths.folder + paths.fileTitle + "_field_coal.txt"; }

void ReadFieldCoals(const std::string& path, int numMaterials, PillarSeam& seam)
{
    std::ifstream in(path);
    if (!in) return;
    seam.fieldStrength.assign(kMaxMaterials, 0.0);
    seam.fieldHeight.assign(kMaxMaterials, 0.0);
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        std::istringstream fields(t);
        long k = 0;
        double strength = 0, height = 0;
        char c1 = 0, c2 = 0;
        std::string rest;
        if (!(fields >> k >> c1 >> strength >> c2 >> height) || c1 != ',' || c2 != ',' || (fields >> rest) || k < 1 ||
            k > numMaterials || !(strength > 0) || !(height > 0))
            throw ResultError(path + " line " + std::to_string(lineNo) +
                              ": expected \"material, S1, local height\" (material 1 to " +
                              std::to_string(numMaterials) + ", positive values), found \"" + t + "\"");
        seam.fieldStrength[static_cast<std::size_t>(k - 1)] = strength;
        seam.fieldHeight[static_cast<std::size_t>(k - 1)] = height;
    }
}

// ---- From a finished run --------------------------------------------------------------

namespace {

PillarSeam SeamOf(const ModelResults& results, int seam, const ResultFile& file,
                            const std::vector<YieldPillarTag>& tags)
{
    const ModelInfo& info = *results.Info();
    PillarSeam s;
    s.seam = seam;
    s.nx = file.NX();
    s.ny = file.NY();
    const GridPlacement where = results.Placement(seam, file);
    s.width = where.width;
    s.originX = where.originX;
    s.originY = where.originY;
    s.thickness = info.seamThickness[static_cast<std::size_t>(seam)];
    if (!(s.thickness > 0))
        throw ResultError("the input file " + results.Paths().inputPath + " gives seam " + std::to_string(seam) +
                    " a height of " + ShortestText(s.thickness) + ": pillars need a positive seam height");
    s.symNorth = info.bcNorth == 1;
    s.symEast = info.bcEast == 1;
    s.symSouth = info.bcSouth == 1;
    s.symWest = info.bcWest == 1;
    s.materials = info.materials;
    ReadFieldCoals(FieldCoalPath(results.Paths()), s.materials.m_numMaterials, s);
    for (const YieldPillarTag& t : tags)
        if (t.seam == seam) s.yieldTags.push_back(t);
    return s;
}

} // namespace

std::vector<PillarRecord> PillarTable(const ModelResults& results, const std::vector<YieldPillarTag>& tags,
                                      const StepValuesVisitor& alsoVisit, int threads)
{
    if (!results.Info())
        throw ResultError("the pillar table needs the model's input file " + results.Paths().inputPath +
                    " (materials, seam heights, symmetry edges): " +
                    (results.Notes().empty() ? std::string("it could not be read") : results.Notes().front()));
    const ModelInfo& info = *results.Info();
    std::vector<PillarRecord> all;
    for (int seam = 1; seam <= results.Seams(); ++seam) {
        const std::shared_ptr<const ResultFile> file = results.Seam(seam);
        const ResultFile& rf = *file;
        // Convergence and vertical stress come first in every line the run
        // writes; a file with less would be read beyond its values.
        if (rf.Columns() < 2)
            throw ResultError("the result file " + rf.Path() +
                              " has fewer than the two columns of the pillar table (convergence and vertical stress)");
        PillarSeam seamData = SeamOf(results, seam, rf, tags);
        const int multi = rf.ColumnIndex("Multiple Seam Stress");
        const double toLength = 1.0 / info.ResultLengthFactor(), toStress = 1.0 / info.ResultStressFactor();
        PillarHistory history(std::move(seamData));
        for (int step = 1; step <= rf.Steps(); ++step) {
            PillarStepData d;
            d.step = step;
            {
                // The step's values (every column) are let go before the
                // pillars are found, so that they and the pillar search's
                // own grids are never held at once; they are read before
                // the step's grids are made, so that they can take the
                // place the last step's values left.
                const StepCodeMap codes = results.Codes(step);
                const ResultStep values = rf.ReadStep(step, threads);
                const std::size_t n = static_cast<std::size_t>(rf.NX()) * static_cast<std::size_t>(rf.NY());
                d.codes.resize(n);
                d.convergence.resize(n);
                d.stress.resize(n);
                if (multi >= 0) d.multiSeamStress.resize(n);
                for (int x = 1; x <= rf.NX(); ++x)
                    for (int y = 1; y <= rf.NY(); ++y) {
                        const auto i = static_cast<std::size_t>((y - 1) * rf.NX() + (x - 1));
                        d.codes[i] = codes.Code(seam, x, y);
                        d.convergence[i] = values.Value(0, x, y) * toLength;
                        d.stress[i] = values.Value(1, x, y) * toStress;
                        if (multi >= 0) d.multiSeamStress[i] = values.Value(multi, x, y) * toStress;
                    }
                if (alsoVisit) alsoVisit(seam, rf, values);
            }
            std::vector<PillarRecord> rows = history.AddStep(d);
            all.insert(all.end(), rows.begin(), rows.end());
        }
    }
    return all;
}

std::string PillarTablePath(const ModelPaths& paths) { return paths.folder + paths.fileTitle + "_pillars.csv"; }

PillarUnits PillarTableUnits(int unitSystem)
{
    // Loads in short tons (psi x square inches / 2000) or meganewtons.
    if (unitSystem <= 1) {
        const double l = unitSystem == 1 ? 1.0 / 12.0 : 1.0;
        return {unitSystem == 1 ? "ft" : "in", "psi", "tons", l, 1.0, 1.0 / 2000.0};
    }
    return {"m", "MPa", "MN", 1.0, 1e-6, 1e-6};
}

void WritePillarCsv(const std::string& path, const std::vector<PillarRecord>& records, const ModelInfo& info,
                    const std::string& note)
{
    const PillarUnits u = PillarTableUnits(info.unitSystem);
    const std::string L = " (" + u.length + ")", A = " (" + u.length + "2)", S = " (" + u.stress + ")",
                      F = " (" + u.load + ")";
    std::ostringstream t;
    if (!note.empty()) t << "# " << note << "\n"; // a run that did not end: its complete steps only
    t << "seam,step,id,kind,elements,width" << L << ",length" << L << ",height" << L << ",width/height,area" << A
      << ",true area" << A << ",centroid x" << L << ",centroid y" << L << ",x min" << L << ",x max" << L << ",y min"
      << L << ",y max" << L << ",mean stress" << S << ",peak stress" << S << ",load" << F << ",formed step"
      << ",formed load" << F << ",load increase" << F << ",yielded fraction,yield north" << L << ",yield east" << L
      << ",yield south" << L << ",yield west" << L << ",core width" << L << ",multiple-seam stress" << S
      << ",strength" << S << ",strength strain,stress SF,strain SF,past peak,M-B strength" << S << ",M-B SF,flags";
    // The loading stage only for models built from a schedule with tags, so
    // that every other table keeps its columns.
    const bool staged =
        std::any_of(records.begin(), records.end(), [](const PillarRecord& r) { return !r.stage.empty(); });
    t << (staged ? ",loading stage\n" : "\n");
    auto num = [](double v) { return std::isnan(v) ? std::string() : NumberText(v); };
    // Positions in full digits: six significant digits would merge the
    // pillars of a plan in state-plane coordinates.
    auto coord = [](double v) { return std::isnan(v) ? std::string() : tavisk::CoordCsv(v); };
    for (const PillarRecord& r : records) {
        // The mean local height where the builder graded the coal for it.
        const double h = std::isnan(r.localHeight) ? info.seamThickness[static_cast<std::size_t>(r.seam)] : r.localHeight;
        const bool endless = r.mirrorX == 0 || r.mirrorY == 0;
        t << r.seam << ',' << r.step << ',' << r.id << ',' << (r.abutment ? "abutment" : "pillar") << ','
          << r.elements << ',' << (r.width > 0 ? num(r.width * u.lengthFactor) : "") << ','
          << (endless ? "" : num(r.length * u.lengthFactor)) << ',' << num(h * u.lengthFactor) << ','
          << (r.width > 0 ? num(r.WidthToHeight(h)) : "") << ',' << num(r.area * u.lengthFactor * u.lengthFactor)
          << ',' << (endless ? "" : num(r.trueArea * u.lengthFactor * u.lengthFactor)) << ','
          << coord(r.centroidX * u.lengthFactor) << ',' << coord(r.centroidY * u.lengthFactor) << ','
          << coord(r.minX * u.lengthFactor) << ',' << coord(r.maxX * u.lengthFactor) << ','
          << coord(r.minY * u.lengthFactor) << ',' << coord(r.maxY * u.lengthFactor) << ','
          << num(r.meanStress * u.stressFactor) << ',' << num(r.peakStress * u.stressFactor) << ','
          << num(r.load * u.loadFactor) << ',' << r.formedStep << ',' << num(r.formedLoad * u.loadFactor) << ','
          << num((r.load - r.formedLoad) * u.loadFactor) << ',' << num(r.yieldedFraction);
        for (double w : r.ribYield) t << ',' << num(w * u.lengthFactor);
        t << ',' << num(r.coreWidth * u.lengthFactor) << ',' << num(r.multiSeamStress * u.stressFactor) << ',';
        if (r.hasFactor)
            t << num(r.strength * u.stressFactor) << ',' << num(r.strengthStrain) << ','
              << (r.PastPeak() ? "" : num(r.stressFactor)) << ',' << num(r.strainFactor) << ','
              << (r.PastPeak() ? "yes" : "");
        else
            t << ",,,,";
        // The empirical answer beside the model's: the Mark-Bieniawski
        // strength over the model's mean stress.
        t << ',' << num(r.empiricalStrength * u.stressFactor) << ','
          << (std::isnan(r.empiricalStrength) ? "" : num(r.empiricalStrength / r.meanStress));
        t << ',' << r.Flags();
        if (staged) t << ',' << r.stage;
        t << '\n';
    }
    WriteWholeFile(path, t.str());
}

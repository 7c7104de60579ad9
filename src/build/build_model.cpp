#include "build/build_model.h"

#include "build/drawn_sizes.h"
#include "build/model_edges.h"
#include "core/number_format.h"
#include "build/seam_heights.h"
#include "build/summary.h"
#include "core/fatal_error.h"
#include "core/model_dat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>

namespace tavisk::build {

std::string CodeGrid::Text() const
{
    std::string text;
    text.reserve(static_cast<std::size_t>(m_nx + 1) * m_ny);
    for (int y = m_ny; y >= 1; --y) {
        for (int x = 1; x <= m_nx; ++x) text.push_back(At(x, y));
        text.push_back('\n');
    }
    return text;
}

char CodeOf(int material)
{
    if (material == kMined) return '1';
    return material < 26 ? static_cast<char>('A' + material) : static_cast<char>('a' + material - 26);
}

int MaterialOfCode(char code)
{
    if (code >= 'A' && code <= 'Z') return code - 'A';
    if (code >= 'a' && code <= 'z') return code - 'a' + 26;
    return kMined;
}

Point BuiltModel::Centre(int s, int x, int y) const
{
    const Seam& seam = description.seams[static_cast<std::size_t>(s - 1)];
    const double w = description.element;
    return Point{x0 + seam.originX + (x - 0.5) * w, y0 + seam.originY + (y - 0.5) * w};
}

double ToUserLength(const Description& d, double v) { return v / d.units.lengthToFile; }
double ToUserStress(const Description& d, double v) { return v / d.units.stressToFile; }

namespace {

[[noreturn]] void Fail(const Where& where, const std::string& message)
{
    throw FatalError(where.Text() + ": " + message + " - MB1\n", 1);
}

void PlaceGrid(BuiltModel& b)
{
    Description& d = b.description;
    b.numX = d.numX, b.numY = d.numY, b.x0 = d.x0, b.y0 = d.y0;
    if (!d.fit) return;
    Box all;
    for (const Step& step : d.steps)
        for (const Change& c : step.changes) all.Add(c.area->Bounds());
    if (all.Empty()) Fail(d.gridWhere, "nothing to fit the grid to");
    const double w = d.element;
    if (d.autoMargin) d.margin = AutoMargin(d);
    b.x0 = all.minX - d.margin;
    b.y0 = all.minY - d.margin;
    auto count = [w](double extent) { return std::max(10, static_cast<int>(std::ceil(extent / w / 10.0 - 1e-9)) * 10); };
    // Counted in doubles first: a plan far larger than its elements would
    // overflow an int.
    const double nx = std::ceil((all.maxX + d.margin - b.x0) / w / 10.0 - 1e-9) * 10,
                 ny = std::ceil((all.maxY + d.margin - b.y0) / w / 10.0 - 1e-9) * 10;
    if (!(nx * ny * static_cast<double>(d.seams.size()) <= static_cast<double>(ElementGrid::kMaxGridElements))) {
        char text[240];
        std::snprintf(text, sizeof text,
                      "the grid fitted to the plan would be %.0f x %.0f elements, too large (at most %lld elements in "
                      "all seams): give a larger element, or check the plan's extent and units",
                      nx, ny, ElementGrid::kMaxGridElements);
        Fail(d.gridWhere, text);
    }
    b.numX = count(all.maxX + d.margin - b.x0);
    b.numY = count(all.maxY + d.margin - b.y0);
}

bool IsOpening(const Description& d, char code, bool mined, bool gob)
{
    if (code == '1') return mined;
    const int k = MaterialOfCode(code);
    return gob && LawOfType(d.materials[static_cast<std::size_t>(k)].type).gob;
}

// Applies one change to a seam's grid; returns the number of elements it took.
long long Rasterise(const BuiltModel& b, int s, const Change& change, CodeGrid& grid)
{
    const double w = b.description.element;
    const Seam& seam = b.description.seams[static_cast<std::size_t>(s - 1)];
    long long taken = 0;
    for (const ChangePart& part : change.parts) {
        const Box box = part.region->Bounds();
        const double ox = b.x0 + seam.originX, oy = b.y0 + seam.originY;
        // Clamped as doubles: a box far beyond the grid must not overflow an int.
        auto from = [](double v, int n) { return static_cast<int>(std::clamp(std::floor(v), 1.0, n + 1.0)); };
        auto to = [](double v, int n) { return static_cast<int>(std::clamp(std::ceil(v) + 1, 0.0, double(n))); };
        const int xa = from((box.minX - ox) / w, b.numX), xb = to((box.maxX - ox) / w, b.numX);
        const int ya = from((box.minY - oy) / w, b.numY), yb = to((box.maxY - oy) / w, b.numY);
        const char code = CodeOf(part.target);
        for (int x = xa; x <= xb; ++x)
            for (int y = ya; y <= yb; ++y)
                if (part.region->Contains(b.Centre(s, x, y))) {
                    grid.At(x, y) = code;
                    ++taken;
                }
    }
    return taken;
}

Box SeamBox(const BuiltModel& b, int s)
{
    const Seam& seam = b.description.seams[static_cast<std::size_t>(s - 1)];
    const double w = b.description.element;
    Box box;
    box.Add(Point{b.x0 + seam.originX, b.y0 + seam.originY});
    box.Add(Point{b.x0 + seam.originX + b.numX * w, b.y0 + seam.originY + b.numY * w});
    return box;
}

// Zone rules on one seam's grid after a step: the result of the rules over
// the step's own codes.
CodeGrid ApplyZones(const Description& d, int s, const CodeGrid& base)
{
    CodeGrid out = base;
    const int nx = base.NX(), ny = base.NY();
    for (const ZoneRule& z : d.zones) {
        if (std::find(z.seams.begin(), z.seams.end(), s) == z.seams.end()) continue;
        const int rings = static_cast<int>(z.rings.size());
        // Breadth-first distance in rings from the openings, up to the last ring.
        std::vector<int> dist(static_cast<std::size_t>(nx) * ny, rings + 1);
        auto at = [ny](int x, int y) { return static_cast<std::size_t>(x - 1) * ny + (y - 1); };
        std::deque<std::pair<int, int>> queue;
        for (int x = 1; x <= nx; ++x)
            for (int y = 1; y <= ny; ++y)
                if (IsOpening(d, base.At(x, y), z.minedIsOpening, z.gobIsOpening)) {
                    dist[at(x, y)] = 0;
                    queue.emplace_back(x, y);
                }
        while (!queue.empty()) {
            auto [x, y] = queue.front();
            queue.pop_front();
            const int next = dist[at(x, y)] + 1;
            if (next > rings) continue;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    if ((dx == 0 && dy == 0) || (!z.eightNeighbours && dx != 0 && dy != 0)) continue;
                    const int a = x + dx, c = y + dy;
                    if (a < 1 || a > nx || c < 1 || c > ny || dist[at(a, c)] <= next) continue;
                    dist[at(a, c)] = next;
                    queue.emplace_back(a, c);
                }
        }
        auto open = [&](int x, int y) {
            return x >= 1 && x <= nx && y >= 1 && y <= ny && dist[at(x, y)] == 0;
        };
        auto inRing = [&](int x, int y, int r) {
            return x >= 1 && x <= nx && y >= 1 && y <= ny && dist[at(x, y)] == r;
        };
        const char coal = CodeOf(z.coal);
        for (int x = 1; x <= nx; ++x)
            for (int y = 1; y <= ny; ++y) {
                if (base.At(x, y) != coal) continue;
                const int ring = dist[at(x, y)];
                if (ring >= 1 && ring <= rings) {
                    int m = z.rings[static_cast<std::size_t>(ring - 1)];
                    if (ring == 1 && z.corner >= 0 && (open(x - 1, y) || open(x + 1, y)) &&
                        (open(x, y - 1) || open(x, y + 1)))
                        m = z.corner;
                    else if (ring > 1 && static_cast<std::size_t>(ring) <= z.diagonals.size() &&
                             (inRing(x - 1, y, ring - 1) || inRing(x + 1, y, ring - 1)) &&
                             (inRing(x, y - 1, ring - 1) || inRing(x, y + 1, ring - 1)))
                        m = z.diagonals[static_cast<std::size_t>(ring - 1)];
                    out.At(x, y) = CodeOf(m);
                } else if (z.core >= 0) {
                    out.At(x, y) = CodeOf(z.core);
                }
            }
    }
    return out;
}

void WarnSymmetryEdges(BuiltModel& b, int step, int s, const CodeGrid& grid)
{
    const Description& d = b.description;
    const char* names[4] = {"north", "east", "south", "west"};
    for (int e = 0; e < 4; ++e) {
        if (!d.symmetry[static_cast<std::size_t>(e)]) continue;
        const int n = (e == 0 || e == 2) ? b.numX : b.numY;
        for (int i = 1; i <= n; ++i) {
            const int x = e == 1 ? b.numX : e == 3 ? 1 : i;
            const int y = e == 0 ? b.numY : e == 2 ? 1 : i;
            if (!IsOpening(d, grid.At(x, y), true, true)) continue;
            b.warnings.push_back("the " + std::string(names[e]) + " edge is a symmetry edge and touches an opening of seam \"" +
                                 d.seams[static_cast<std::size_t>(s - 1)].name + "\" in step " + std::to_string(step) +
                                 " at element (" + std::to_string(x) + ", " + std::to_string(y) +
                                 "): the model mirrors that opening across the edge");
            break;
        }
    }
}

// A change that misses the grid altogether: most often a plan in another
// coordinate system than the grid, so both extents are named.
[[noreturn]] void FailOutside(const BuiltModel& b, const Change& change)
{
    const Description& d = b.description;
    auto extent = [&](const Box& box) {
        auto at = [&](double v) { return CoordText(ToUserLength(d, v)); };
        return "x " + at(box.minX) + " to " + at(box.maxX) + ", y " + at(box.minY) + " to " + at(box.maxY) + " " +
               d.units.length;
    };
    Box grid;
    for (int s : change.seams) grid.Add(SeamBox(b, s));
    Fail(change.where, "the geometry lies entirely outside the grid: it spans " + extent(change.area->Bounds()) +
                           ", the grid " + extent(grid) +
                           " (a plan layer in other coordinates is moved onto the grid with transform.offset)");
}

// Tells `progress` a line when a second has passed since the last one.
class ProgressLines {
public:
    explicit ProgressLines(const BuildProgress& progress) : m_progress(progress) {}
    void Say(const std::string& line)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!m_progress || now - m_last < std::chrono::seconds(1)) return;
        m_last = now;
        m_progress(line);
    }

private:
    const BuildProgress& m_progress;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

void RasteriseSteps(BuiltModel& b, ProgressLines& progress)
{
    const Description& d = b.description;
    const int S = static_cast<int>(d.seams.size());
    std::vector<CodeGrid> base;
    for (const Seam& seam : d.seams) base.emplace_back(b.numX, b.numY, CodeOf(seam.fill));
    std::vector<std::vector<bool>> warned(4, std::vector<bool>(static_cast<std::size_t>(S) + 1, false));
    for (std::size_t n = 0; n < d.steps.size(); ++n) {
        const Step& step = d.steps[n];
        const std::vector<CodeGrid> before = base;
        for (const Change& change : step.changes) {
            long long taken = 0;
            bool clipped = false;
            for (int s : change.seams) {
                taken += Rasterise(b, s, change, base[static_cast<std::size_t>(s - 1)]);
                const Box box = change.area->Bounds();
                if (!box.Inside(SeamBox(b, s))) clipped = true;
            }
            if (taken == 0) {
                bool anyOverlap = false;
                for (int s : change.seams) anyOverlap = anyOverlap || change.area->Bounds().Intersects(SeamBox(b, s));
                if (!anyOverlap) FailOutside(b, change);
                Fail(change.where, "the geometry covers no element centre of the grid (it is narrower than an element "
                                   "or lies between centres)");
            }
            if (clipped)
                b.warnings.push_back(change.where.Text() + ": the geometry reaches beyond the grid and was clipped to it");
        }
        if (base == before)
            Fail(step.where, "step " + std::to_string(n + 1) + " (" + step.name +
                                 ") changes nothing: every element keeps the code it had");
        std::vector<CodeGrid> finals;
        for (int s = 1; s <= S; ++s) {
            finals.push_back(ApplyZones(d, s, base[static_cast<std::size_t>(s - 1)]));
            WarnSymmetryEdges(b, static_cast<int>(n) + 1, s, finals.back());
        }
        b.codes.push_back(std::move(finals));
        progress.Say("step " + std::to_string(n + 1) + " of " + std::to_string(d.steps.size()) + " rasterised");
    }
    // One warning per edge and seam is enough: keep the first step's.
    std::vector<std::string> kept;
    for (const std::string& w : b.warnings) {
        const auto cut = w.find(" in step ");
        bool seen = false;
        if (cut != std::string::npos)
            for (const std::string& k : kept) seen = seen || k.compare(0, cut, w, 0, cut) == 0;
        if (!seen) kept.push_back(w);
    }
    b.warnings = kept;
}

// The fault must lie on a grid line inside the grid; a line between grid
// lines is moved to the nearest one, with a warning.
void CheckFault(BuiltModel& b)
{
    const Description& d = b.description;
    if (!d.fault) return;
    const FaultDef& f = *d.fault;
    const bool parallelY = f.from.x == f.to.x;
    const double line = parallelY ? (f.from.x - b.x0) / d.element : (f.from.y - b.y0) / d.element;
    const long k = std::lround(line);
    const int n = parallelY ? b.numX : b.numY;
    if (k < 1 || k > n - 1) Fail(f.where, "the fault does not lie between two columns (or rows) of the grid");
    if (std::abs(line - static_cast<double>(k)) > 1e-6)
        b.warnings.push_back(f.where.Text() + ": the fault does not lie on a grid line; it was moved to grid line " +
                             std::to_string(k));
}

} // namespace

BuiltModel BuildModel(const std::string& path, const BuildProgress& progress)
{
    return BuildModel(ReadDescription(path), progress);
}

BuiltModel BuildModel(Description description, const BuildProgress& progress)
{
    ProgressLines lines(progress);
    BuiltModel b;
    b.description = std::move(description);
    b.warnings = b.description.warnings;
    PlaceGrid(b);
    const long long elements = static_cast<long long>(b.numX) * b.numY * static_cast<long long>(b.description.seams.size());
    if (elements > ElementGrid::kMaxGridElements)
        Fail(b.description.gridWhere, "the grid of " + std::to_string(b.numX) + " x " + std::to_string(b.numY) +
                                          " elements is too large (at most " +
                                          std::to_string(ElementGrid::kMaxGridElements) + " elements in all seams)");
    CheckFault(b);
    RasteriseSteps(b, lines);
    ApplySeamHeights(b);
    for (std::string& w : PillarWarnings(b)) b.warnings.push_back(std::move(w));
    for (std::string& w : AbutmentWarnings(b)) b.warnings.push_back(std::move(w));
    for (std::string& w : EdgeWarnings(b)) b.warnings.push_back(std::move(w));
    lines.Say("measuring the drawn pillars and entries");
    DrawnSizes sizes = MeasureDrawnSizes(b);
    for (std::string& w : sizes.warnings) b.warnings.push_back(std::move(w));
    b.summary = Summary(b, sizes);
    return b;
}

void FillModel(const BuiltModel& b, CModelDat& m)
{
    const Description& d = b.description;
    m.m_title = d.title + "\n";
    m.m_poissonsRatio = d.poissonsRatio;
    m.m_elasticModulus = d.modulus;
    m.m_layerThickness = d.layerThickness;
    m.m_numSeams = static_cast<int>(d.seams.size());
    m.m_unitSystem = d.units.unitSystem;
    m.m_hasCoalSetLines = 0;
    m.m_numMaterials = static_cast<int>(d.materials.size());
    m.m_numCoalSets = 0;
    for (std::size_t k = 0; k < d.materials.size(); ++k) {
        m.m_materialType[k] = d.materials[k].type;
        for (int v = 0; v < 5; ++v) m.m_materialProps[k][v] = d.materials[k].values[static_cast<std::size_t>(v)];
    }
    m.m_elementWidth = d.element;
    m.m_numX = b.numX;
    m.m_numY = b.numY;
    m.m_stressGradient = d.stressGradient;
    for (std::size_t s = 0; s < d.seams.size(); ++s) {
        m.m_seamX[s + 1] = b.x0 + d.seams[s].originX;
        m.m_seamY[s + 1] = b.y0 + d.seams[s].originY;
        m.m_seamZ[s + 1] = d.seams[s].z;
        m.m_seamThickness[s + 1] = d.seams[s].thickness;
    }
    m.m_relaxFactor = d.relaxation;
    m.m_convergence = d.convergence;
    m.m_maxIterations = d.maxIterations;
    m.m_startStep = 1;
    m.m_numSteps = static_cast<int>(d.steps.size());
    m.m_surfaceEffects = d.surfaceEffects;
    m.m_calcTopo = d.topography.has_value();
    m.m_calcSafetyFactors = d.safetyFactors;
    m.m_calcRemoteStrains = d.remoteStrains;
    m.m_calcEnergy = d.energy;
    m.m_calcRoofStress = d.roofStresses;
    m.m_bcNorth = d.symmetry[0], m.m_bcEast = d.symmetry[1], m.m_bcSouth = d.symmetry[2], m.m_bcWest = d.symmetry[3];
    m.m_numOffSeamPlanes = 0;
    if (d.offSeam) {
        const OffSeamPlanes& p = *d.offSeam;
        m.m_numOffSeamPlanes = static_cast<int>(p.elevations.size());
        m.m_offSeamNumX = p.numX, m.m_offSeamNumY = p.numY;
        m.m_offSeamNumBlocks = p.numX * p.numY;
        m.m_offSeamBlockWidth = p.block;
        m.m_offSeamX = p.x, m.m_offSeamY = p.y;
        m.m_offSeamZ.assign(p.elevations.size() + 1, 0.0);
        for (std::size_t i = 0; i < p.elevations.size(); ++i) m.m_offSeamZ[i + 1] = p.elevations[i];
    }
    m.m_includeFault = d.fault.has_value();
    if (d.fault) {
        // The fault cuts the coupling across one grid line between two
        // columns (or rows) over the span of elements it passes.
        const FaultDef& f = *d.fault;
        const double w = d.element;
        const bool parallelY = f.from.x == f.to.x;
        const double line = parallelY ? (f.from.x - b.x0) / w : (f.from.y - b.y0) / w;
        const int k = static_cast<int>(std::lround(line));
        const double lo = parallelY ? std::min(f.from.y, f.to.y) - b.y0 : std::min(f.from.x, f.to.x) - b.x0;
        const double hi = parallelY ? std::max(f.from.y, f.to.y) - b.y0 : std::max(f.from.x, f.to.x) - b.x0;
        const int n = parallelY ? b.numY : b.numX;
        const int first = std::clamp(static_cast<int>(std::floor(lo / w)) + 1, 1, n);
        const int last = std::clamp(static_cast<int>(std::ceil(hi / w)), 1, n);
        m.m_faultParallelY = parallelY ? 1 : 0;
        if (parallelY) m.m_faultXFirst = k, m.m_faultXLast = k + 1, m.m_faultYFirst = first, m.m_faultYLast = last;
        else m.m_faultYFirst = k, m.m_faultYLast = k + 1, m.m_faultXFirst = first, m.m_faultXLast = last;
    }
}

} // namespace tavisk::build

#include "results/model_results.h"

#include "results/display_units.h"
#include "results/read_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace {

// Whether `precise` written with five significant digits reads as `written`.
bool SameToFiveDigits(double precise, double written)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, precise, std::chars_format::general, 5);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    return back == written;
}

} // namespace

ModelResults ModelResults::Open(const std::string& inputPath, int completeSteps)
{
    ModelResults mr;
    mr.m_completeSteps = completeSteps;
    mr.m_paths = ModelPaths::FromInputPath(inputPath);

    try {
        mr.m_info = ReadModelInfo(inputPath);
        mr.m_numSeams = mr.m_info->numSeams;
    } catch (const FatalError& e) {
        mr.m_notes.push_back(e.Message() +
                             "; the file title stands in for the model title and the seams lie at elevation 0");
        // Without the input file, the seams are the result files next to it.
        std::error_code ec;
        while (mr.m_numSeams < 10 && std::filesystem::exists(mr.m_paths.ResultFile(mr.m_numSeams + 1), ec))
            ++mr.m_numSeams;
    }
    std::error_code ec;
    if (mr.m_info) {
        mr.m_numPlanes = mr.m_info->numOffSeamPlanes;
    } else {
        while (mr.m_numPlanes < 1000 && std::filesystem::exists(mr.m_paths.OffSeamFile(mr.m_numPlanes + 1), ec))
            ++mr.m_numPlanes;
    }
    if (mr.m_numSeams == 0 || !std::filesystem::exists(mr.m_paths.ResultFile(1), ec))
        throw ResultError("no results of the model " + inputPath + " were found (" + mr.m_paths.ResultFile(1) +
                          " does not exist); run the model first");
    return mr;
}

GridPlacement ModelResults::Placement(int seam, const ResultFile& file) const
{
    GridPlacement g{file.OriginX(), file.OriginY(), SeamZ(seam), file.Width()};
    if (m_info && seam >= 1 && seam <= m_info->numSeams) {
        const double x = m_info->seamX[static_cast<std::size_t>(seam)];
        const double y = m_info->seamY[static_cast<std::size_t>(seam)];
        if (SameToFiveDigits(x, g.originX) && SameToFiveDigits(y, g.originY)) {
            g.originX = x;
            g.originY = y;
        }
        if (SameToFiveDigits(m_info->elementWidth, g.width)) g.width = m_info->elementWidth;
    }
    return g;
}

std::string ModelResults::Title() const
{
    if (m_info && !m_info->title.empty()) return m_info->title;
    return m_paths.fileTitle;
}

std::string ModelResults::LengthUnit() const
{
    if (m_info) return m_info->LengthUnit();
    // The result files' convergence unit tells the unit system: feet are
    // written for a model in inches.
    std::shared_ptr<const ResultFile> file;
    try {
        file = Seam(1);
    } catch (const FatalError&) {
        return "";
    }
    if (file->Units().empty()) return "";
    const std::string u = file->Units()[0];
    if (u == "in" || u == "ft") return "in";
    if (u == "m") return "m";
    return "";
}

double ModelResults::SeamZ(int seam) const
{
    if (!m_info || seam < 1 || seam > m_info->numSeams) return 0.0;
    return m_info->seamZ[static_cast<std::size_t>(seam)];
}

void ModelResults::CheckSeam(int seam) const
{
    if (seam >= 1 && seam <= m_numSeams) return;
    throw ResultError("seam " + std::to_string(seam) + " does not exist: the model " + m_paths.inputPath + " has " +
                      (m_numSeams == 1 ? std::string("only seam 1") : "seams 1 to " + std::to_string(m_numSeams)));
}

std::shared_ptr<const ResultFile> ModelResults::Seam(int seam) const
{
    CheckSeam(seam);
    if (auto it = m_files.find(seam); it != m_files.end()) return it->second;
    ResultFile file = ResultFile::Open(m_paths.ResultFile(seam), m_completeSteps);
    // Results of another model (or of the model before its grid or steps
    // changed) would be drawn on the wrong grid or with the wrong materials.
    if (m_info && (m_info->numX != file.NX() || m_info->numY != file.NY() || m_info->numSteps != file.PromisedSteps()))
        throw ResultError("the result file " + file.Path() + " holds " + std::to_string(file.PromisedSteps()) + " steps of " +
                          std::to_string(file.NX()) + " x " + std::to_string(file.NY()) +
                          " elements but the input file " + m_paths.inputPath + " describes " +
                          std::to_string(m_info->numSteps) + " steps of " + std::to_string(m_info->numX) + " x " +
                          std::to_string(m_info->numY) +
                          ": the results come from another model or an earlier version of it; run the model again");
    auto shared = std::make_shared<const ResultFile>(std::move(file));
    m_files[seam] = shared;
    return shared;
}

StepCodeMap ModelResults::Codes(int step) const
{
    const std::shared_ptr<const ResultFile> first = Seam(1);
    const int nx = first->NX(), ny = first->NY();
    if (m_info && (m_info->numX != nx || m_info->numY != ny))
        throw ResultError("the input file " + m_paths.inputPath + " has a grid of " + std::to_string(m_info->numX) +
                          " x " + std::to_string(m_info->numY) + " elements but its results one of " +
                          std::to_string(nx) + " x " + std::to_string(ny) +
                          ": the input file has changed since the run");
    if (auto it = m_codes.find(step); it != m_codes.end()) return *it->second;
    StepCodeMap codes = ReadStepCodeMap(m_paths.StepCodeFile(step), step, nx, ny, m_info ? m_info->numSeams : 0);
    if (codes.Seams() < m_numSeams)
        throw ResultError("the step code file " + m_paths.StepCodeFile(step) + " holds " +
                          std::to_string(codes.Seams()) + " seams, the model " + std::to_string(m_numSeams));
    m_codes[step] = std::make_shared<const StepCodeMap>(codes);
    return codes;
}

int ModelResults::UnitSystem() const
{
    if (m_info) return m_info->unitSystem;
    std::shared_ptr<const ResultFile> file;
    try {
        file = Seam(1);
    } catch (const FatalError&) {
        return -1; // unknown: the caller reports the unreadable file where it needs it
    }
    if (file->Units().size() < 2) return -1;
    const std::string& length = file->Units()[0];
    const std::string& stress = file->Units()[1];
    if (length == "in") return 0;
    if (length == "ft") return 1;
    if (length == "m") return stress == "MPa" ? 3 : 2;
    return -1;
}

void ModelResults::CheckPlane(int plane) const
{
    if (plane >= 1 && plane <= m_numPlanes) return;
    if (m_numPlanes == 0)
        throw ResultError("off-seam plane " + std::to_string(plane) + " does not exist: the model " +
                          m_paths.inputPath + " has no off-seam planes");
    throw ResultError("off-seam plane " + std::to_string(plane) + " does not exist: the model " + m_paths.inputPath +
                      " has " +
                      (m_numPlanes == 1 ? std::string("only plane 1") : "planes 1 to " + std::to_string(m_numPlanes)));
}

std::shared_ptr<const ResultFile> ModelResults::Plane(int plane) const
{
    CheckPlane(plane);
    if (auto it = m_planeFiles.find(plane); it != m_planeFiles.end()) return it->second;
    ResultFile file = ResultFile::Open(m_paths.OffSeamFile(plane), m_completeSteps);
    std::shared_ptr<const ResultFile> seam;
    try {
        seam = Seam(1);
    } catch (const FatalError&) {
        // Without a readable seam file there is nothing to compare the steps with.
    }
    if (seam && seam->PromisedSteps() != file.PromisedSteps())
        throw ResultError("the off-seam file " + file.Path() + " holds " + std::to_string(file.PromisedSteps()) +
                          " steps but the result file " + seam->Path() + " " + std::to_string(seam->PromisedSteps()) +
                          ": they come from different runs");
    if (m_info && (m_info->offSeam.m_offSeamNumX != file.NX() || m_info->offSeam.m_offSeamNumY != file.NY()))
        throw ResultError("the off-seam file " + file.Path() + " has a grid of " + std::to_string(file.NX()) + " x " +
                          std::to_string(file.NY()) + " blocks but the input file " + m_paths.inputPath +
                          " one of " + std::to_string(m_info->offSeam.m_offSeamNumX) + " x " +
                          std::to_string(m_info->offSeam.m_offSeamNumY) + ": the input file has changed since the run");
    auto shared = std::make_shared<const ResultFile>(std::move(file));
    m_planeFiles[plane] = shared;
    return shared;
}

GridPlacement ModelResults::PlanePlacement(int plane, const ResultFile& file) const
{
    GridPlacement g{file.OriginX(), file.OriginY(), 0.0, file.Width()};
    if (!m_info) return g;
    const OffSeamGrid& o = m_info->offSeam;
    if (SameToFiveDigits(o.m_offSeamX, g.originX) && SameToFiveDigits(o.m_offSeamY, g.originY)) {
        g.originX = o.m_offSeamX;
        g.originY = o.m_offSeamY;
    }
    if (SameToFiveDigits(o.m_offSeamBlockWidth, g.width)) g.width = o.m_offSeamBlockWidth;
    if (plane >= 1 && static_cast<std::size_t>(plane) < o.m_offSeamZ.size())
        g.z = o.m_offSeamZ[static_cast<std::size_t>(plane)];
    return g;
}

namespace {

// Coordinates in the user's length unit, values with a readable prefix.
void ShowInUserUnits(MapData& map, int unitSystem)
{
    const DisplayUnit length = CoordinateUnit(unitSystem);
    if (!length.label.empty()) map.lengthUnit = length.label;
    map.originX *= length.factor;
    map.originY *= length.factor;
    map.width *= length.factor;
    map.planeZ *= length.factor;
    if (map.safetyFactor) return;
    double largest = 0;
    for (double v : map.values)
        if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    const DisplayUnit unit = ReadableUnit(map.unit, largest);
    map.unit = unit.label;
    if (unit.factor != 1.0)
        for (double& v : map.values) v *= unit.factor;
}

} // namespace

MapData ModelResults::Map(const ResultFile& file, const ResultStep& step, int seam, int column,
                          const ResultStep* base, int plane) const
{
    MapData map;
    map.modelTitle = Title();
    map.lengthUnit = LengthUnit();
    map.seam = plane > 0 ? 0 : seam;
    map.plane = plane;
    map.step = step.Step();
    map.column = file.ColumnNames()[static_cast<std::size_t>(column)];
    map.unit = file.Units()[static_cast<std::size_t>(column)];
    map.safetyFactor = file.IsSafetyFactorColumn(column);
    map.nx = file.NX();
    map.ny = file.NY();
    const GridPlacement where = plane > 0 ? PlanePlacement(plane, file) : Placement(seam, file);
    map.originX = where.originX;
    map.originY = where.originY;
    map.width = where.width;
    map.planeZ = where.z;
    map.values = step.ColumnGrid(column);
    if (base != nullptr) {
        // A change of a safety factor is no safety factor: it takes the
        // diverging scale like any other change.
        const std::vector<double> before = base->ColumnGrid(column);
        for (std::size_t i = 0; i < map.values.size(); ++i) map.values[i] -= before[i];
        map.difference = true;
        map.baseStep = base->Step();
        map.safetyFactor = false;
    }
    ShowInUserUnits(map, UnitSystem());

    if (plane > 0) return map; // no mined-out outline on a plane away from the seams
    try {
        const StepCodeMap codes = Codes(step.Step());
        if (codes.NX() == map.nx && codes.NY() == map.ny && seam <= codes.Seams()) map.mined = codes.MinedGrid(seam);
    } catch (const FatalError& e) {
        // The map stands without its outline; the note says why.
        map.codesNote = e.Message();
    }
    return map;
}

MapData ModelResults::Map(int seam, int step, int column) const
{
    const std::shared_ptr<const ResultFile> file = Seam(seam);
    const ResultFile& rf = *file;
    if (column < 0 || column >= rf.Columns())
        throw ResultError("column " + std::to_string(column + 1) + " does not exist: the result file " + rf.Path() +
                          " has " + std::to_string(rf.Columns()) + " columns");
    return Map(rf, rf.ReadStep(step), seam, column);
}

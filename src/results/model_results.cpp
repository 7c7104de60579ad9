#include "results/model_results.h"

#include "results/read_error.h"

#include <charconv>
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

ModelResults ModelResults::Open(const std::string& inputPath)
{
    ModelResults mr;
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
    auto shared = std::make_shared<const ResultFile>(ResultFile::Open(m_paths.ResultFile(seam)));
    m_files[seam] = shared;
    return shared;
}

StepCodes ModelResults::Codes(int step) const
{
    const std::shared_ptr<const ResultFile> first = Seam(1);
    const int nx = first->NX(), ny = first->NY();
    if (m_info && (m_info->numX != nx || m_info->numY != ny))
        throw ResultError("the input file " + m_paths.inputPath + " has a grid of " + std::to_string(m_info->numX) +
                          " x " + std::to_string(m_info->numY) + " elements but its results one of " +
                          std::to_string(nx) + " x " + std::to_string(ny) +
                          ": the input file has changed since the run");
    if (auto it = m_codes.find(step); it != m_codes.end()) return *it->second;
    StepCodes codes = ReadStepCodes(m_paths.StepCodeFile(step), step, nx, ny, m_info ? m_info->numSeams : 0);
    if (codes.Seams() < m_numSeams)
        throw ResultError("the step code file " + m_paths.StepCodeFile(step) + " holds " +
                          std::to_string(codes.Seams()) + " seams, the model " + std::to_string(m_numSeams));
    m_codes[step] = std::make_shared<const StepCodes>(codes);
    return codes;
}

MapData ModelResults::Map(const ResultFile& file, const ResultStep& step, int seam, int column) const
{
    MapData map;
    map.modelTitle = Title();
    map.lengthUnit = LengthUnit();
    map.seam = seam;
    map.step = step.Step();
    map.column = file.ColumnNames()[static_cast<std::size_t>(column)];
    map.unit = file.Units()[static_cast<std::size_t>(column)];
    map.safetyFactor = file.IsSafetyFactorColumn(column);
    map.nx = file.NX();
    map.ny = file.NY();
    const GridPlacement where = Placement(seam, file);
    map.originX = where.originX;
    map.originY = where.originY;
    map.width = where.width;
    map.values = step.ColumnGrid(column);

    try {
        const StepCodes codes = Codes(step.Step());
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

#include "results/export.h"

#include "core/atomic_file.h"

#include "core/text_file.h"
#include "results/display_units.h"
#include "results/read_error.h"
#include "results/model_files.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

ExportFormat ParseExportFormat(const std::string& text)
{
    const std::string t = ToLower(Trim(text));
    if (t == "vtk" || t == "vti") return ExportFormat::Vtk;
    if (t == "asc" || t == "esri") return ExportFormat::Asc;
    throw ResultError("unknown export format '" + text + "': use vtk (VTK image data, .vti) or asc (ESRI ASCII grid, .asc)");
}

std::string VtiFileName(const std::string& title, int seam, int step)
{
    return title + "_seam" + std::to_string(seam) + "_step" + std::to_string(step) + ".vti";
}

std::string AscFileName(const std::string& title, int seam, int step, const std::string& column)
{
    return title + "_seam" + std::to_string(seam) + "_step" + std::to_string(step) + "_" + ColumnSlug(column) +
           ".asc";
}

namespace {

// An export file is formatted into memory (a stream on a growing buffer) and
// written whole through WriteFileAtomically at Finish: a file that cannot be
// written leaves the previous one as it was.
struct MemoryFile {
    char* data = nullptr;
    std::size_t size = 0;
};
thread_local MemoryFile tMemory;

std::FILE* CreateFile(const std::string& path)
{
    tMemory = MemoryFile{};
    std::FILE* f = open_memstream(&tMemory.data, &tMemory.size);
    if (!f) throw ResultError("cannot create the file " + path + " (" + std::strerror(errno) + ")");
    return f;
}

void Finish(std::FILE* f, const std::string& path)
{
    const bool formatted = CloseAndCheck(f);
    const std::string text = tMemory.data ? std::string(tMemory.data, tMemory.size) : std::string();
    std::free(tMemory.data);
    tMemory = MemoryFile{};
    if (!formatted) throw ResultError("could not format the file " + path + " (out of memory?)");
    if (const std::string why = WriteFileAtomically(path, text); !why.empty()) throw ResultError(why);
}

// A value as VTK's ASCII reader can take it back.
std::string VtkNumber(double v)
{
    if (std::isnan(v)) return "0";
    if (std::isinf(v)) return ShortestText(v > 0 ? DBL_MAX : -DBL_MAX);
    return ShortestText(v);
}

} // namespace

void WriteVti(const std::string& path, const ResultFile& file, const ResultStep& step, const GridPlacement& where,
              const std::vector<int>& columns)
{
    std::vector<int> which = columns;
    if (which.empty())
        for (int c = 0; c < file.Columns(); ++c) which.push_back(c);
    std::FILE* f = CreateFile(path);
    const int NX = file.NX(), NY = file.NY();
    const std::string extent = "0 " + std::to_string(NX) + " 0 " + std::to_string(NY) + " 0 0";
    const std::string w = ShortestText(where.width);

    std::fputs("<?xml version=\"1.0\"?>\n", f);
    std::fputs("<VTKFile type=\"ImageData\" version=\"0.1\" byte_order=\"LittleEndian\">\n", f);
    std::fprintf(f, "  <ImageData WholeExtent=\"%s\" Origin=\"%s %s %s\" Spacing=\"%s %s %s\">\n", extent.c_str(),
                 ShortestText(where.originX).c_str(), ShortestText(where.originY).c_str(),
                 ShortestText(where.z).c_str(), w.c_str(), w.c_str(), w.c_str());
    std::fputs("    <FieldData>\n", f);
    std::fprintf(f,
                 "      <DataArray type=\"Int32\" Name=\"Step\" NumberOfTuples=\"1\" format=\"ascii\">%d"
                 "</DataArray>\n",
                 step.Step());
    std::fputs("    </FieldData>\n", f);
    std::fprintf(f, "    <Piece Extent=\"%s\">\n", extent.c_str());
    std::fputs("      <PointData>\n      </PointData>\n", f);
    const std::string scalars = XmlEscape(file.ColumnNames()[static_cast<std::size_t>(which[0])]);
    std::fprintf(f, "      <CellData Scalars=\"%s\">\n", scalars.c_str());

    for (int c : which) {
        const std::string name = XmlEscape(file.ColumnNames()[static_cast<std::size_t>(c)]);
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        bool anyNotFinite = false;
        for (int y = 1; y <= NY; ++y)
            for (int x = 1; x <= NX; ++x) {
                const double v = step.Value(c, x, y);
                if (!std::isfinite(v)) {
                    anyNotFinite = true;
                    continue;
                }
                lo = std::fmin(lo, v);
                hi = std::fmax(hi, v);
            }
        std::fprintf(f, "        <DataArray type=\"Float64\" Name=\"%s\" format=\"ascii\"", name.c_str());
        if (lo <= hi)
            std::fprintf(f, " RangeMin=\"%s\" RangeMax=\"%s\"", ShortestText(lo).c_str(), ShortestText(hi).c_str());
        std::fputs(">\n", f);
        for (int y = 1; y <= NY; ++y) {
            std::fputs("          ", f);
            for (int x = 1; x <= NX; ++x) {
                if (x > 1) std::fputc(' ', f);
                std::fputs(VtkNumber(step.Value(c, x, y)).c_str(), f);
            }
            std::fputc('\n', f);
        }
        std::fputs("        </DataArray>\n", f);

        if (anyNotFinite) {
            std::fprintf(f, "        <DataArray type=\"UInt8\" Name=\"%s not finite\" format=\"ascii\">\n",
                         name.c_str());
            for (int y = 1; y <= NY; ++y) {
                std::fputs("          ", f);
                for (int x = 1; x <= NX; ++x) {
                    if (x > 1) std::fputc(' ', f);
                    std::fputc(std::isfinite(step.Value(c, x, y)) ? '0' : '1', f);
                }
                std::fputc('\n', f);
            }
            std::fputs("        </DataArray>\n", f);
        }
    }
    std::fputs("      </CellData>\n    </Piece>\n  </ImageData>\n</VTKFile>\n", f);
    Finish(f, path);
}

void WriteAsc(const std::string& path, const ResultFile& file, const ResultStep& step, const GridPlacement& where,
              int column)
{
    std::FILE* f = CreateFile(path);
    const int NX = file.NX(), NY = file.NY();
    std::fprintf(f, "ncols         %d\n", NX);
    std::fprintf(f, "nrows         %d\n", NY);
    std::fprintf(f, "xllcorner     %s\n", ShortestText(where.originX).c_str());
    std::fprintf(f, "yllcorner     %s\n", ShortestText(where.originY).c_str());
    std::fprintf(f, "cellsize      %s\n", ShortestText(where.width).c_str());
    std::fprintf(f, "NODATA_value  %s\n", ShortestText(kAscNoData).c_str());
    for (int y = NY; y >= 1; --y) {
        for (int x = 1; x <= NX; ++x) {
            if (x > 1) std::fputc(' ', f);
            const double v = step.Value(column, x, y);
            std::fputs(ShortestText(std::isfinite(v) ? v : kAscNoData).c_str(), f);
        }
        std::fputc('\n', f);
    }
    Finish(f, path);
}

std::vector<std::string> ExportResults(const ModelResults& results, const ExportRequest& request)
{
    // Check everything asked for before the first file is written.  A grid is
    // a seam, or an off-seam plane with its own block grid.
    std::vector<int> grids;
    if (request.plane) {
        if (request.seam) throw ResultError("give a seam or an off-seam plane, not both");
        results.CheckPlane(*request.plane);
        grids.push_back(*request.plane);
    } else if (request.seam) {
        results.CheckSeam(*request.seam);
        grids.push_back(*request.seam);
    } else {
        for (int s = 1; s <= results.Seams(); ++s) grids.push_back(s);
    }
    const bool planes = request.plane.has_value();
    std::vector<std::shared_ptr<const ResultFile>> files;
    std::vector<std::vector<int>> columns;
    for (int g : grids) {
        std::shared_ptr<const ResultFile> file = planes ? results.Plane(g) : results.Seam(g);
        if (request.step) file->CheckStep(*request.step);
        std::vector<int> cols;
        if (!request.column.empty()) {
            cols.push_back(file->FindColumn(request.column));
        } else {
            for (int c = 0; c < file->Columns(); ++c) cols.push_back(c);
        }
        files.push_back(file);
        columns.push_back(std::move(cols));
    }

    std::string folder = request.outputFolder.empty() ? results.Paths().folder : request.outputFolder;
    if (folder.back() != '/') folder += '/';
    if (!request.outputFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder))
            throw ResultError("cannot create the output folder " + request.outputFolder +
                        (ec ? " (" + ec.message() + ")" : std::string(" (a file of that name is in the way)")));
    }
    const std::string& title = results.Paths().fileTitle;
    // "<title>_seam<s>..." becomes "<title>_plane<p>..." for a plane.
    auto named = [&](std::string name) {
        if (planes) name.replace(title.size(), 5, "_plane");
        return folder + name;
    };
    // The geometry in the user's length unit (feet for a model in inches).
    const double toUser = CoordinateUnit(results.UnitSystem()).factor;

    std::vector<std::string> written;
    for (std::size_t i = 0; i < grids.size(); ++i) {
        const ResultFile& file = *files[i];
        const int id = grids[i];
        GridPlacement where = planes ? results.PlanePlacement(id, file) : results.Placement(id, file);
        where.originX *= toUser;
        where.originY *= toUser;
        where.z *= toUser;
        where.width *= toUser;
        const int first = request.step ? *request.step : 1;
        int last = request.step ? *request.step : file.Steps();
        if (!request.step && request.lastStep > 0 && request.lastStep < last) last = request.lastStep;
        for (int n = first; n <= last; ++n) {
            const ResultStep step = file.ReadStep(n);
            if (request.format == ExportFormat::Vtk) {
                const std::string path = named(VtiFileName(title, id, n));
                WriteVti(path, file, step, where, columns[i]);
                written.push_back(path);
            } else {
                for (int c : columns[i]) {
                    const std::string path =
                        named(AscFileName(title, id, n, file.ColumnNames()[static_cast<std::size_t>(c)]));
                    WriteAsc(path, file, step, where, c);
                    written.push_back(path);
                }
            }
        }
    }
    return written;
}

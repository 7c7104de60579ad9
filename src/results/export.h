// Export of the results of a finished run for other programs.
//
// VTK XML image data (.vti, ASCII): one file per seam and step, every result
// column a Float64 cell field, the grid placed at the seam's origin and
// elevation with the element width as spacing; ParaView and other VTK readers
// open it directly.  Cells are written x fastest, as VTK expects.  VTK's ASCII
// reader takes no "inf" or "nan", so a value that is not finite is written as
// the largest finite double of its sign (inf) or as 0 (nan), and the column
// gets a second UInt8 field "<column> not finite" that is 1 at those cells.
//
// ESRI ASCII grids (.asc): one file per seam, step and column, for GIS
// programs; rows from the north (y = NY) down to y = 1, each row x = 1..NX;
// values that are not finite are written as the NODATA value.
//
// Numbers are written as the shortest text that reads back exactly, so the
// values are those of the result file to the last digit, whatever the
// process's locale.
//
// Every failure (a seam, step or column that does not exist, a file that
// cannot be created or was cut short) throws FatalError with status 1.
#pragma once

#include "results/model_results.h"
#include "results/result_file.h"

#include <optional>
#include <string>
#include <vector>

enum class ExportFormat { Vtk, Asc };

// "vtk" or "vti", "asc" or "esri" (any case).
ExportFormat ParseExportFormat(const std::string& text);

// The NODATA value of the .asc grids.
inline constexpr double kAscNoData = -3.4028234663852886e+38;

// Writes one step of one seam as a .vti file placed at `where`: the given
// columns (from 0), or every column when none are given.
void WriteVti(const std::string& path, const ResultFile& file, const ResultStep& step,
              const GridPlacement& where, const std::vector<int>& columns = {});
// Writes one column of one step of one seam as an .asc grid placed at `where`.
void WriteAsc(const std::string& path, const ResultFile& file, const ResultStep& step,
              const GridPlacement& where, int column);

// <title>_seam<s>_step<n>.vti and <title>_seam<s>_step<n>_<column slug>.asc
std::string VtiFileName(const std::string& title, int seam, int step);
std::string AscFileName(const std::string& title, int seam, int step, const std::string& column);

struct ExportRequest {
    ExportFormat format = ExportFormat::Vtk;
    std::optional<int> seam;  // every seam when empty
    std::optional<int> step;  // every step when empty
    std::optional<int> plane; // an off-seam plane instead of the seams
    std::string column;       // every column when empty
    std::string outputFolder; // the model's folder when empty (created when missing)
    int lastStep = 0;         // with every step: the last one to export; 0: every step in the files
};

// Writes the files of a request; returns their paths.  The geometry (origin,
// spacing, elevation) is in the user's length unit: feet for unit system 1.
// Off-seam planes are written as <title>_plane<p>_step<n>...  Checks the seam, step
// and column before it writes anything.
std::vector<std::string> ExportResults(const ModelResults& results, const ExportRequest& request);

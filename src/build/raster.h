// A single-band raster read through GDAL (GeoTIFF, ESRI ASCII grid, ...),
// north up, georeferenced in model coordinates in the description's length
// unit.  The DEM, the seam-height grid and the seam-elevation grid all come
// through here, so they share one set of georeferencing rules and messages.
//
// Open checks the georeferencing and reads no cells; the samples read the
// tiles of kTile x kTile cells they fall on, once each, so a build reads (and
// holds) only the part of a large raster it samples.  Cover checks that the raster holds every
// point of a rectangle (by cell centres for Bilinear, by cells for Cell)
// before any point is sampled, so that a short raster is reported once with
// the extent it misses.  Every failure throws FatalError (tag MB2) that
// begins with `where` and names the raster's path.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavisk::build {

// A raster's first band and its north-up georeferencing, as opened.
struct RasterCells {
    double gt[6] = {}; // GDAL's geotransform
    int w = 0, h = 0;
    // Reads `cols` x `rows` cells from (col, row) (0-based, inside the
    // raster), row-major: the band's values with its scale and offset
    // applied, NaN where it has no data (its no-data value or its mask).
    // Throws FatalError (MB2) naming the raster and GDAL's message.
    std::function<std::vector<double>(int col, int row, int cols, int rows)> read;
};

class Raster {
public:
    // `what` names the raster in messages ("the DEM", "the seam-height grid").
    static Raster Open(const std::string& path, const std::string& what, const std::string& where);

    // Fails unless every point of [x0, x1] x [y0, y1] (description units)
    // lies within the raster's cells.
    void Cover(double x0, double x1, double y0, double y1) const;

    // The value at (x, y) by bilinear interpolation between cell centres, or
    // of the cell that contains (x, y); `label` names the point for a no-data
    // message ("topographic block (3, 4)").
    double Bilinear(double x, double y, const std::string& label) const;
    double Cell(double x, double y, const std::string& label) const;

    const std::string& Path() const { return m_path; }

private:
    double At(int c, int r, const std::string& label) const;
    [[noreturn]] void Fail(const std::string& message) const;

    static constexpr int kTile = 32;
    struct Tiles {
        std::mutex lock;
        std::unordered_map<long long, std::vector<double>> read; // by tile row * tiles across + tile column
    };

    std::string m_path, m_what, m_where;
    RasterCells m_cells;
    std::shared_ptr<Tiles> m_tiles = std::make_shared<Tiles>();
};

} // namespace tavisk::build

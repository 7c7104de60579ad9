// A single-band raster read through GDAL (GeoTIFF, ESRI ASCII grid, ...),
// north up, georeferenced in model coordinates in the description's length
// unit.  The DEM, the seam-height grid and the seam-elevation grid all come
// through here, so they share one set of georeferencing rules and messages.
//
// Open checks the georeferencing; Cover checks that the raster holds every
// point of a rectangle (by cell centres for Bilinear, by cells for Cell)
// before any point is sampled, so that a short raster is reported once with
// the extent it misses.  Every failure throws FatalError (tag MB2) that
// begins with `where` and names the raster's path.
#pragma once

#include <string>
#include <vector>

namespace tavisk::build {

// A raster's first band and its north-up georeferencing, as read.
struct RasterCells {
    double gt[6] = {}; // GDAL's geotransform
    int w = 0, h = 0;
    std::vector<double> z; // row-major, h rows of w
    bool hasNoData = false;
    double noData = 0;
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

    std::string m_path, m_what, m_where;
    RasterCells m_cells;
};

} // namespace tavisk::build

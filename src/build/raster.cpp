#include "build/raster.h"

#include "build/gdal_module.h"
#include "core/number_format.h"
#include "core/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavisk::build {

void Raster::Fail(const std::string& message) const
{
    throw FatalError(m_where + ": " + message + " - MB2\n", 1);
}

Raster Raster::Open(const std::string& path, const std::string& what, const std::string& where)
{
    Raster r;
    r.m_path = path, r.m_what = what, r.m_where = where;
    r.m_cells = Gdal().readRaster(path, what, where);
    return r;
}

void Raster::Cover(double x0, double x1, double y0, double y1) const
{
    const double left = m_cells.gt[0], right = m_cells.gt[0] + m_cells.w * m_cells.gt[1];
    const double top = m_cells.gt[3], bottom = m_cells.gt[3] + m_cells.h * m_cells.gt[5];
    if (x0 >= left && x1 <= right && y0 >= bottom && y1 <= top) return;
    // Name each strip of the grid the raster misses, in the description's unit.
    std::string strips;
    auto add = [&](const char* side, double a, double b, char axis) {
        strips += std::string(strips.empty() ? "" : ", ") + axis + " " + CoordText(a) + " to " + CoordText(b) + " (" +
                  side + ")";
    };
    if (x0 < left) add("west", x0, std::min(x1, left), 'x');
    if (x1 > right) add("east", std::max(x0, right), x1, 'x');
    if (y0 < bottom) add("south", y0, std::min(y1, bottom), 'y');
    if (y1 > top) add("north", std::max(y0, top), y1, 'y');
    Fail(m_what + " " + m_path + " covers x " + CoordText(left) + " to " + CoordText(right) + ", y " +
         CoordText(bottom) + " to " + CoordText(top) + " and does not cover the grid: uncovered " + strips);
}

double Raster::At(int c, int r, const std::string& label) const
{
    c = std::clamp(c, 0, m_cells.w - 1), r = std::clamp(r, 0, m_cells.h - 1);
    const int tc = c / kTile, tr = r / kTile;
    const long long key = static_cast<long long>(tr) * ((m_cells.w + kTile - 1) / kTile) + tc;
    double v = 0;
    {
        std::lock_guard<std::mutex> hold(m_tiles->lock);
        auto tile = m_tiles->read.find(key);
        if (tile == m_tiles->read.end()) {
            const int cols = std::min(kTile, m_cells.w - tc * kTile), rows = std::min(kTile, m_cells.h - tr * kTile);
            tile = m_tiles->read.emplace(key, m_cells.read(tc * kTile, tr * kTile, cols, rows)).first;
        }
        const int cols = std::min(kTile, m_cells.w - tc * kTile);
        v = tile->second[static_cast<std::size_t>(r - tr * kTile) * cols + (c - tc * kTile)];
    }
    if (!std::isfinite(v))
        Fail(label + " falls on a no-data cell of " + m_what + " " + m_path);
    return v;
}

double Raster::Bilinear(double x, double y, const std::string& label) const
{
    // Pixel coordinates of the point, relative to cell centres.
    const double px = (x - m_cells.gt[0]) / m_cells.gt[1] - 0.5, py = (y - m_cells.gt[3]) / m_cells.gt[5] - 0.5;
    if (px < -0.5 || py < -0.5 || px > m_cells.w - 0.5 || py > m_cells.h - 0.5)
        Fail(label + " lies outside " + m_what + " " + m_path);
    const int c0 = static_cast<int>(std::floor(px)), r0 = static_cast<int>(std::floor(py));
    const double fx = px - c0, fy = py - r0;
    const double v00 = At(c0, r0, label), v10 = At(c0 + 1, r0, label), v01 = At(c0, r0 + 1, label),
                 v11 = At(c0 + 1, r0 + 1, label);
    return (v00 * (1 - fx) + v10 * fx) * (1 - fy) + (v01 * (1 - fx) + v11 * fx) * fy;
}

double Raster::Cell(double x, double y, const std::string& label) const
{
    const double px = (x - m_cells.gt[0]) / m_cells.gt[1], py = (y - m_cells.gt[3]) / m_cells.gt[5];
    if (px < 0 || py < 0 || px > m_cells.w || py > m_cells.h)
        Fail(label + " lies outside " + m_what + " " + m_path);
    return At(static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py)), label);
}

} // namespace tavisk::build

#include "support/inp_builder.h"

#include <cstdio>
#include <fstream>

namespace {

std::string Num(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

} // namespace

std::string InpBuilder::Text() const
{
    std::string t = title + "\n";
    t += Num(poisson) + ", " + Num(modulus) + ", " + Num(layer) + ", " + std::to_string(seams.size()) + ", " +
         std::to_string(units) + ", 0\n";
    t += std::to_string(materials.size()) + ", 0\n";
    for (const auto& m : materials) {
        t += std::to_string(static_cast<int>(m[0]));
        for (std::size_t k = 1; k < m.size(); ++k) t += ", " + Num(m[k]);
        t += "\n";
    }
    t += Num(width) + ", " + std::to_string(nx) + ", " + std::to_string(ny) + ", " + Num(gradient) + "\n";
    for (const Seam& s : seams)
        t += Num(s.x) + ", " + Num(s.y) + ", " + Num(s.z) + ", " + Num(s.thickness) + "\n";
    t += Num(relax) + ", " + Num(tol) + ", " + std::to_string(maxIterations) + ", 1, " + std::to_string(steps);
    for (int v : {surface, offSeamPlanes, topo, safety, remote, energy, fault, roof}) t += ", " + std::to_string(v);
    t += "\n";
    t += std::to_string(bcNorth) + ", " + std::to_string(bcEast) + ", " + std::to_string(bcSouth) + ", " +
         std::to_string(bcWest) + "\n";
    if (offSeamPlanes > 0) t += offSeamLine + "\n";
    if (fault == 1) t += faultLine + "\n";
    for (int step = 1; step <= steps; ++step) {
        for (int s = 1; s <= static_cast<int>(seams.size()); ++s) {
            for (int y = ny; y >= 1; --y) {
                for (int x = 1; x <= nx; ++x) {
                    char c = 'A';
                    if (code) c = code(step, s, x, y);
                    else if (x > nx / 4 && x <= 3 * nx / 4 && y > ny / 4 && y <= 3 * ny / 4) c = '1';
                    t += c;
                }
                t += "\n";
            }
        }
    }
    return t;
}

std::string InpBuilder::WriteTo(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    out << Text();
    return path;
}

/*
 * Turns a builder's settings into the text of an input file. Text copies the fields into a
 * CModelDat, fills a StepCodes with one code per element, and hands both to InputText; WriteTo
 * saves that same text to a file. WithValue works on finished text alone, so it can put in values
 * the model itself would not yield.
 */
#include "support/inp_builder.h"

#include "core/model_dat.h"
#include "input/write_input.h"

#include <algorithm>
#include <fstream>

namespace {

// The default code: the rectangle x in [nx/4+1, 3nx/4], y in [ny/4+1, 3ny/4]
// mined out, the rest material 'A'.
char DefaultCode(int nx, int ny, int x, int y)
{
    // Integer division, with 3 * n taken before dividing by 4: nx = 20 gives x from 6 to 15, nx =
    // 10 gives x from 3 to 7.
    return (x > nx / 4 && x <= 3 * nx / 4 && y > ny / 4 && y <= 3 * ny / 4) ? '1' : 'A';
}

} // namespace

std::string InpBuilder::Text() const
{
    CModelDat m;
    m.m_title = title + "\n";
    m.m_poissonsRatio = poisson;
    m.m_elasticModulus = modulus;
    m.m_layerThickness = layer;
    m.m_numSeams = static_cast<int>(seams.size());
    m.m_unitSystem = units;
    m.m_numMaterials = static_cast<int>(materials.size());
    for (std::size_t k = 0; k < materials.size() && k < kMaxMaterials; ++k) {
        const auto& line = materials[k];
        // Element 0 of a material line is its type and elements 1 to 5 go to properties 0 to 4; a
        // short line leaves the remaining properties as the model set them.
        m.m_materialType[k] = line.empty() ? 0 : static_cast<int>(line[0]);
        for (std::size_t v = 1; v < line.size() && v <= 5; ++v) m.m_materialProps[k][v - 1] = line[v];
    }
    m.m_elementWidth = width;
    m.m_numX = nx;
    m.m_numY = ny;
    m.m_stressGradient = gradient;
    for (std::size_t s = 0; s < seams.size() && s < kMaxSeams; ++s) {
        // The model counts seams from 1, the builder's vector from 0, hence the shift by one.
        m.m_seamX[s + 1] = seams[s].x;
        m.m_seamY[s + 1] = seams[s].y;
        m.m_seamZ[s + 1] = seams[s].z;
        m.m_seamThickness[s + 1] = seams[s].thickness;
    }
    m.m_relaxFactor = relax;
    m.m_convergence = tol;
    m.m_maxIterations = maxIterations;
    m.m_startStep = 1;
    m.m_numSteps = steps;
    m.m_surfaceEffects = surface;
    m.m_numOffSeamPlanes = offSeamPlanes;
    m.m_calcTopo = topo;
    m.m_calcSafetyFactors = safety;
    m.m_calcRemoteStrains = remote;
    m.m_calcEnergy = energy;
    m.m_includeFault = fault;
    m.m_calcRoofStress = roof;
    m.m_bcNorth = bcNorth;
    m.m_bcEast = bcEast;
    m.m_bcSouth = bcSouth;
    m.m_bcWest = bcWest;
    const OffSeam& o = offSeam;
    m.m_offSeamNumBlocks = o.numX * o.numY;
    m.m_offSeamBlockWidth = o.width;
    m.m_offSeamNumX = o.numX;
    m.m_offSeamNumY = o.numY;
    m.m_offSeamX = o.x;
    m.m_offSeamY = o.y;
    // A filler at index 0 lets plane p sit at index p; the default {-100} becomes {0, -100}.
    m.m_offSeamZ.assign(1, 0.0);
    m.m_offSeamZ.insert(m.m_offSeamZ.end(), o.z.begin(), o.z.end());
    m.m_faultParallelY = faultLine.parallelY;
    m.m_faultXFirst = faultLine.xFirst;
    m.m_faultXLast = faultLine.xLast;
    m.m_faultYFirst = faultLine.yFirst;
    m.m_faultYLast = faultLine.yLast;

    StepCodes codes(steps, m.m_numSeams, nx, ny);
    // Without a code function the default rectangle is used, the same for each seam and step.
    for (int n = 1; n <= steps; ++n)
        for (int s = 1; s <= m.m_numSeams; ++s)
            for (int x = 1; x <= nx; ++x)
                for (int y = 1; y <= ny; ++y) codes.At(n, s, x, y) = code ? code(n, s, x, y) : DefaultCode(nx, ny, x, y);
    return InputText(m, codes);
}

std::string InpBuilder::WriteTo(const std::string& path) const
{
    // Binary mode keeps line ends as '\n' on Windows too, so the file holds exactly what Text
    // returns.
    std::ofstream out(path, std::ios::binary);
    out << Text();
    return path;
}

std::string WithValue(const std::string& text, int line, int n, const std::string& value)
{
    // Both the line and the value must exist: a failed find gives npos, and npos + 1 wraps to 0,
    // the start of the text.
    std::size_t begin = 0;
    for (int l = 1; l < line; ++l) begin = text.find('\n', begin) + 1;
    const std::size_t end = text.find('\n', begin);
    std::size_t from = begin;
    for (int i = 0; i < n; ++i) from = text.find(',', from) + 1;
    // The last value of a line has no comma after it, so the line end bounds it. Value 1 of "1, 2,
    // 3" replaced by "9" gives "1, 9, 3".
    const std::size_t to = std::min(text.find(',', from), end);
    return text.substr(0, from) + (n > 0 ? " " : "") + value + text.substr(to);
}

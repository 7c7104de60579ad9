#include "core/model_dat.h"

#include "core/memory_budget.h"
#include "core/result_columns.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <vector>

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    va_end(args);
    return out;
}

CModelDat::CModelDat() : m_pNotices(&m_defaultNotices) {}

void ModelFiles::SetInputPath(const std::string& path)
{
    m_inputPath = path;
    const auto slash = path.find_last_of('/');
    m_folder = (slash == std::string::npos) ? std::string("./") : path.substr(0, slash + 1);
    m_fileName = (slash == std::string::npos) ? path : path.substr(slash + 1);
    const auto dot = m_fileName.find_last_of('.');
    m_fileTitle = (dot == std::string::npos) ? m_fileName : m_fileName.substr(0, dot);
}

void CModelDat::Console(const std::string& text) const { m_pNotices->StandardOutput(text); }

void CModelDat::ShowMessage(const std::string& text) const { m_pNotices->MessageBox(text); }

namespace {

// Bytes of a one-based array of planes x rows x columns elements of `size`
// bytes, with its row and plane pointer blocks.
std::uint64_t ArrayBytes(int planes, int rows, int columns, std::size_t size)
{
    using tavisk::SaturatingProduct;
    using tavisk::SaturatingSum;
    const auto p = static_cast<std::uint64_t>(planes), r = static_cast<std::uint64_t>(rows),
               c = static_cast<std::uint64_t>(columns);
    return SaturatingSum(SaturatingProduct({p, r, c, size}), SaturatingProduct({p, r + 1, sizeof(void*)}));
}

// One grid of the run: what it needs and how it is made.
struct PlannedGrid {
    std::uint64_t bytes;
    std::function<void()> make;
};

} // namespace

int CModelDat::InitializeData()
{
    const int S = m_numSeams, NX = m_numX, NY = m_numY, P = m_numOffSeamPlanes;

    // Every grid is planned first and made only when all of them fit: a
    // model too large for this computer stops here with its size named,
    // instead of failing (or being killed) half way through the allocations.
    std::vector<PlannedGrid> plan;
    const auto cube = [&plan](DCube& g, int planes, int lo, int nx, int ny, bool clear) {
        plan.push_back({ArrayBytes(planes, nx + 1 - lo, ny + 1 - lo, sizeof(double)), [&g, planes, lo, nx, ny, clear] {
                            g.Allocate(1, planes, lo, nx, lo, ny);
                            if (clear)
                                for (int s = 1; s <= planes; ++s) g.FillPlane(s, 0.0);
                        }});
    };

    // 1. The grids of the result columns the run writes (and the solver's
    // loads), cleared: a column is never written from memory no phase filled.
    for (const ResultColumn& c : ResultColumns()) {
        if (!ColumnHeld(c, *this, S)) continue;
        const int b = c.ghostBorder ? 1 : 0;
        cube(this->*c.grid, S, 1 - b, NX + b, NY + b, true);
    }
    if (P >= 1) {
        for (const OffSeamColumn& c : OffSeamColumns()) cube(this->*c.grid, P, 1, m_offSeamNumX, m_offSeamNumY, false);
    }

    // 2. The working grids of the run and of the options that are on.
    plan.push_back({ArrayBytes(1, NX, NY, sizeof(double)), [this, NX, NY] { m_blockDisp.Allocate(1, NX, 1, NY); }});
    cube(m_oldDisp, S, 0, NX + 1, NY + 1, false);
    if (RemoteStrainsOn()) {
        for (DCube* g : {&m_remoteSlopeX, &m_remoteSlopeY}) cube(*g, S, 1, NX, NY, false);
    }
    if (EnergyOn() && m_numSteps > 1) {
        for (DCube* g : {&m_prevStoredEnergy, &m_prevDissipatedEnergy, &m_prevDisp, &m_prevSeamStress})
            cube(*g, S, 1, NX, NY, false);
        plan.push_back(
            {ArrayBytes(S, NX, NY, 1), [this, S, NX, NY] { m_prevCodes.Allocate(1, S, 1, NX, 1, NY); }});
    }
    if (SafetyFactorsOn()) {
        plan.push_back({ArrayBytes(1, NX, NY, sizeof(Pillar*)), [this, NX, NY] {
                            m_pillarGrid.Allocate(1, NX, 1, NY);
                            m_pillarGrid.Fill(nullptr);
                        }});
    }
    std::uint64_t total = 0;
    for (const PlannedGrid& g : plan) total = tavisk::SaturatingSum(total, g.bytes);
    const std::string shortfall = tavisk::MemoryShortfall(
        Format("The run grids of the model %s (%i seam(s) of %i x %i elements)", m_inputPath.c_str(), S, NX, NY),
        total);
    if (!shortfall.empty()) throw FatalError(shortfall + ": the run was not started - RM5\n", 1);
    for (const PlannedGrid& g : plan) g.make();

    // 3. lambda in double precision, then rounded to single precision: the
    // single-precision value is the one every later calculation uses.
    const double t = m_layerThickness, nu = m_poissonsRatio;
    m_layerFactor = static_cast<double>(static_cast<float>(std::sqrt(t * t / ((1.0 - nu * nu) * 12.0))));

    // 4.
    for (int s = 0; s <= S && s <= kMaxSeams; ++s) m_profile[s].Clear();

    // 5. The premining overburden; with topography the topographic phase
    // fills it, from zero.
    for (int s = 1; s <= S; ++s) {
        m_overburdenStress = -(m_seamZ[s] * m_stressGradient);
        if (!TopoOn()) m_overburdenGrid.FillPlane(s, m_overburdenStress);
        m_oldDisp.FillPlane(s, 0.0);
    }

    // 6.
    for (auto& pair : m_sorMaxChange) pair[0] = pair[1] = 0.0;
    m_es1aCount = 0;
    return 1;
}

void CModelDat::FreeData()
{
    for (const ResultColumn& c : ResultColumns()) (this->*c.grid).Release();
    for (const OffSeamColumn& c : OffSeamColumns()) (this->*c.grid).Release();
    for (DCube* g : {&m_oldDisp, &m_remoteSlopeX, &m_remoteSlopeY, &m_prevStoredEnergy, &m_prevDissipatedEnergy,
                     &m_prevDisp, &m_prevSeamStress})
        g->Release();
    m_blockDisp.Release();
    m_prevCodes.Release();
    m_pillarGrid.Release();
    m_codes.Release();
}

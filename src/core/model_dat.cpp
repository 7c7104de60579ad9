#include "core/model_dat.h"

#include "core/result_columns.h"

#include <cmath>
#include <cstdarg>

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

int CModelDat::InitializeData()
{
    const int S = m_numSeams, NX = m_numX, NY = m_numY, P = m_numOffSeamPlanes;

    // 1. The grids of the result columns the run writes (and the solver's
    // loads), cleared: a column is never written from memory no phase filled.
    for (const ResultColumn& c : ResultColumns()) {
        if (!ColumnHeld(c, *this, S)) continue;
        DCube& g = this->*c.grid;
        const int b = c.ghostBorder ? 1 : 0;
        g.Allocate(1, S, 1 - b, NX + b, 1 - b, NY + b);
        for (int s = 1; s <= S; ++s) g.FillPlane(s, 0.0);
    }
    if (P >= 1) {
        for (const OffSeamColumn& c : OffSeamColumns())
            (this->*c.grid).Allocate(1, P, 1, m_offSeamNumX, 1, m_offSeamNumY);
    }

    // 2. The working grids of the run and of the options that are on.
    m_blockDisp.Allocate(1, NX, 1, NY);
    m_oldDisp.Allocate(1, S, 0, NX + 1, 0, NY + 1);
    if (RemoteStrainsOn()) {
        for (DCube* g : {&m_remoteSlopeX, &m_remoteSlopeY}) g->Allocate(1, S, 1, NX, 1, NY);
    }
    if (EnergyOn() && m_numSteps > 1) {
        for (DCube* g : {&m_prevStoredEnergy, &m_prevDissipatedEnergy, &m_prevDisp, &m_prevSeamStress})
            g->Allocate(1, S, 1, NX, 1, NY);
        m_prevCodes.Allocate(1, S, 1, NX, 1, NY);
    }
    if (SafetyFactorsOn()) {
        m_pillarGrid.Allocate(1, NX, 1, NY);
        m_pillarGrid.Fill(nullptr);
    }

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

#include "core/model_dat.h"

#include "evaluation/pillar.h"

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

CModelDat::~CModelDat()
{
    // The owned arrays release themselves; the pillar list is plain pointers.
    DeletePillars(*this);
}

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

    // 1. The grids every run needs.
    m_disp.Allocate(1, S, 0, NX + 1, 0, NY + 1);
    m_blockDisp.Allocate(1, NX, 1, NY);
    m_seamStress.Allocate(1, S, 1, NX, 1, NY);
    m_overburdenGrid.Allocate(1, S, 1, NX, 1, NY);
    m_mirrorStress.Allocate(1, S, 1, NX, 1, NY);
    m_interseamStress.Allocate(1, S, 1, NX, 1, NY);

    // 2. The grids of the options that are on.
    if (m_calcRemoteStrains == 1) {
        for (DCube* g : {&m_remoteDisp, &m_remoteSlopeX, &m_remoteSlopeY, &m_remoteStrainX, &m_remoteStrainY})
            g->Allocate(1, S, 1, NX, 1, NY);
    }
    if (m_calcSafetyFactors == 1) {
        for (DCube* g : {&m_elemStrainSF, &m_pillarStrainSF, &m_pillarStressSF}) g->Allocate(1, S, 1, NX, 1, NY);
    }
    if (m_calcEnergy == 1) {
        for (DCube* g : {&m_inputEnergy, &m_storedEnergy, &m_dissipatedEnergy, &m_storedReleased,
                         &m_kineticReleased, &m_totalReleased})
            g->Allocate(1, S, 1, NX, 1, NY);
        if (m_numSteps > 1) {
            for (DCube* g : {&m_prevStoredEnergy, &m_prevDissipatedEnergy, &m_prevDisp, &m_prevSeamStress})
                g->Allocate(1, S, 1, NX, 1, NY);
            m_prevCodes.Allocate(1, S, 1, NX, 1, NY);
        }
    }
    if (m_calcRoofStress == 1) {
        for (DCube* g : {&m_roofStressX, &m_roofStressY, &m_roofTension, &m_roofCompression, &m_roofStressMax})
            g->Allocate(1, S, 1, NX, 1, NY);
    }
    if (P >= 1) {
        for (DCube* g : {&m_offSeamDisp, &m_offSeamSlopeX, &m_offSeamSlopeY, &m_offSeamStrainX, &m_offSeamStrainY})
            g->Allocate(1, P, 1, m_offSeamNumX, 1, m_offSeamNumY);
    }

    // 3.
    m_oldDisp.Allocate(1, S, 0, NX + 1, 0, NY + 1);

    // 4. lambda in double precision, then rounded to single precision: the
    // single-precision value is the one every later calculation uses.
    const double t = m_layerThickness, nu = m_poissonsRatio;
    m_layerFactor = static_cast<double>(static_cast<float>(std::sqrt(t * t / ((1.0 - nu * nu) * 12.0))));

    // 5.
    for (int s = 0; s <= S && s <= kMaxSeams; ++s) m_profile[s].Clear();

    // 6.
    for (int s = 1; s <= S; ++s) {
        m_overburdenStress = -(m_seamZ[s] * m_stressGradient);
        m_disp.FillPlane(s, 0.0);
        m_seamStress.FillPlane(s, 0.0);
        m_mirrorStress.FillPlane(s, 0.0);
        m_interseamStress.FillPlane(s, 0.0);
        if (m_calcTopo != 1) m_overburdenGrid.FillPlane(s, m_overburdenStress);
        else m_overburdenGrid.FillPlane(s, 0.0); // the topographic phase fills it; start from zero
        if (m_calcRoofStress == 1) {
            for (DCube* g : {&m_roofStressX, &m_roofStressY, &m_roofTension, &m_roofCompression, &m_roofStressMax})
                g->FillPlane(s, 0.0);
        }
        m_oldDisp.FillPlane(s, 0.0);
    }

    // 7.
    for (auto& pair : m_sorMaxChange) pair[0] = pair[1] = 0.0;

    // 8.
    if (m_calcSafetyFactors == 1) {
        m_pillarGrid.Allocate(1, NX, 1, NY);
        m_pillarGrid.Fill(nullptr);
    }
    m_es1aCount = 0;
    return 1;
}

void CModelDat::FreeData()
{
    DeletePillars(*this);
    for (DCube* g : {&m_disp}) g->Release();
    m_blockDisp.Release();
    for (DCube* g : {&m_seamStress, &m_overburdenGrid, &m_mirrorStress, &m_interseamStress, &m_remoteDisp,
                     &m_remoteSlopeX, &m_remoteSlopeY, &m_remoteStrainX, &m_remoteStrainY, &m_elemStrainSF,
                     &m_pillarStrainSF, &m_pillarStressSF, &m_inputEnergy, &m_storedEnergy, &m_dissipatedEnergy,
                     &m_storedReleased, &m_kineticReleased, &m_totalReleased, &m_prevStoredEnergy,
                     &m_prevDissipatedEnergy, &m_prevDisp, &m_prevSeamStress, &m_roofStressX, &m_roofStressY,
                     &m_roofTension, &m_roofCompression, &m_roofStressMax})
        g->Release();
    m_prevCodes.Release();
    for (DCube* g : {&m_offSeamDisp, &m_offSeamSlopeX, &m_offSeamSlopeY, &m_offSeamStrainX, &m_offSeamStrainY})
        g->Release();
    m_oldDisp.Release();
    m_pillarGrid.Release();
    m_codes.Release();
}

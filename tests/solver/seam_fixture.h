// A one-seam model for the solver tests: the model fields the solver reads,
// the grids of one seam, a recording display and notices, and a report file.
#pragma once

#include "core/model_dat.h"
#include "solver/seam_solve.h"
#include "support/recording_display.h"
#include "support/reference_kernels.h"

#include <cstdio>
#include <string>
#include <vector>

// The recorded display calls with the elapsed seconds left out (they depend
// on when the clock ticks).
inline std::vector<std::string> CallsWithoutTimes(const RecordingDisplay& d)
{
    std::vector<std::string> out;
    for (const std::string& c : d.calls) out.push_back(c.rfind("SetElapsedTime(", 0) == 0 ? "SetElapsedTime" : c);
    return out;
}

struct SeamFixture {
    CModelDat m;
    RecordingDisplay dlg;
    RecordingNotices notices;
    DMatrix disp, stress, overburden, mirror, interseam;
    CMatrix codes;
    std::FILE* report = nullptr;
    double thickness = 2.0;
    double width = 5.0;

    // nx x ny elements of material 'A' (linear elastic coal, 2e9), overburden
    // 1e7, relaxation 1.5, criterion 1e-12, all four edges symmetric.
    SeamFixture(int nx, int ny)
    {
        m.m_pDlg = &dlg;
        m.m_pNotices = &notices;
        m.m_numX = nx;
        m.m_numY = ny;
        m.m_numSeams = 1;
        m.m_elasticModulus = 2e10;
        m.m_layerFactor = 3.0;
        m.m_relaxFactor = 1.5;
        m.m_convergence = 1e-12;
        m.m_maxIterations = 100000;
        m.m_bcNorth = m.m_bcEast = m.m_bcSouth = m.m_bcWest = 1;
        m.m_materialType[0] = 1;
        m.m_materialProps[0][0] = 2e9;
        disp.Allocate(0, nx + 1, 0, ny + 1);
        disp.Fill(0.0);
        for (DMatrix* g : {&stress, &overburden, &mirror, &interseam}) {
            g->Allocate(1, nx, 1, ny);
            g->Fill(0.0);
        }
        overburden.Fill(1e7);
        codes.Allocate(1, nx, 1, ny);
        codes.Fill('A');
        report = std::tmpfile();
    }
    ~SeamFixture()
    {
        if (report != nullptr) std::fclose(report);
    }
    SeamFixture(const SeamFixture&) = delete;
    SeamFixture& operator=(const SeamFixture&) = delete;

    void SetMaterial(char code, int type, double p0, double p1 = 0, double p2 = 0, double p3 = 0, double p4 = 0)
    {
        const int k = (code >= 'a') ? code - 'a' + 26 : code - 'A';
        m.m_materialType[k] = type;
        const double p[5] = {p0, p1, p2, p3, p4};
        for (int n = 0; n < 5; ++n) m.m_materialProps[k][n] = p[n];
    }

    int Solve(bool fault = false)
    {
        SeamSolve solve;
        solve.disp = disp;
        solve.codes = codes;
        solve.seam = 1;
        solve.nx = m.m_numX;
        solve.ny = m.m_numY;
        solve.width = width;
        solve.thickness = thickness;
        solve.loads = {stress, overburden, mirror, interseam};
        return fault ? SeamSORFault(m, solve, report) : SeamSOR(m, solve, report);
    }
    int SolveReference(bool fault = false)
    {
        return reference::SeamSOR(m, disp, codes, 1, m.m_numX, m.m_numY, width, thickness, stress, overburden,
                                  mirror, interseam, report, fault);
    }

    std::string Report() const
    {
        std::fflush(report);
        std::rewind(report);
        std::string text;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, report)) > 0) text.append(buf, n);
        std::fseek(report, 0, SEEK_END);
        return text;
    }
};

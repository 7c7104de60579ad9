// A small model for the evaluation tests: fields set directly, run grids from
// InitializeData, codes drawn as a map.
#pragma once

#include "core/model_dat.h"
#include "support/recording_display.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

struct EvalModel {
    RecordingNotices notices;
    CModelDat m;

    // One seam, element width 10 and thickness 2 (element volume 200, area
    // 100) unless a test changes them before Init.
    EvalModel()
    {
        m.m_pNotices = &notices;
        m.m_numSeams = 1;
        m.m_numSteps = 1;
        m.m_elementWidth = 10.0;
        m.m_seamThickness[1] = 2.0;
    }

    void Init(int nx, int ny)
    {
        m.m_numX = nx;
        m.m_numY = ny;
        m.InitializeData();
        m.m_codes.Allocate(1, m.m_numSeams, 1, nx, 1, ny);
        for (int s = 1; s <= m.m_numSeams; ++s)
            for (int x = 1; x <= nx; ++x)
                for (int y = 1; y <= ny; ++y) m.m_codes[s][x][y] = '1';
    }

    // Material index k of the given type and properties.
    void Material(int k, int type, std::initializer_list<double> props)
    {
        m.m_materialType[k] = type;
        int i = 0;
        for (double p : props) m.m_materialProps[k][i++] = p;
        m.m_numMaterials = std::max(m.m_numMaterials, k + 1);
    }

    // Codes of a seam drawn as a map: the first string is the top row
    // (y = NY), character x - 1 of a string is column x.
    void Codes(int s, const std::vector<std::string>& rows)
    {
        const int ny = static_cast<int>(rows.size());
        for (int r = 0; r < ny; ++r)
            for (int x = 1; x <= static_cast<int>(rows[r].size()); ++x) m.m_codes[s][x][ny - r] = rows[r][x - 1];
    }
};

// Small models for the topographic and off-seam tests, built field by field
// in a temporary folder (derived file names land there).
#pragma once

#include "core/model_dat.h"
#include "grids/off_seam.h"
#include "grids/topo_stress.h"
#include "run/run_model.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// One model with its recorders; several may share one folder (a later run).
struct GridRun {
    RecordingDisplay display;
    RecordingNotices notices;
    CModelDat model;

    explicit GridRun(const TempDir& dir)
    {
        model.m_pDlg = &display;
        model.m_pNotices = &notices;
        model.SetInputPath(dir.File("m.inp"));
    }
};

// Rock and grid in metres and pascals (unit system 2): 10 x 10 elements of
// 10 m, seams at Z = -200 and -240 with the origin given to more digits than
// the .tpo file keeps.
inline void SetTopoModel(CModelDat& m, int seams = 2)
{
    m.m_poissonsRatio = 0.25;
    m.m_elasticModulus = 1.0e10;
    m.m_layerThickness = 10.0;
    m.m_numSeams = seams;
    m.m_unitSystem = 2;
    m.m_elementWidth = 10.0;
    m.m_numX = 10;
    m.m_numY = 10;
    m.m_stressGradient = 25000.0;
    for (int s = 1; s <= seams; ++s) {
        m.m_seamX[s] = 1000.123;
        m.m_seamY[s] = 2000.456;
        m.m_seamZ[s] = -200.0 - 40.0 * (s - 1);
        m.m_seamThickness[s] = 2.0;
    }
    m.m_relaxFactor = 1.8;
    m.m_convergence = 1.0e-10;
    m.m_maxIterations = 5000;
    m.m_numSteps = 1;
    m.m_calcTopo = 1;
    m.m_lengthUnit = "m";
    m.m_stressUnit = "Pa";
    m.m_lengthFactor = 1.0;
    m.m_stressFactor = 1.0;
    m.InitializeData();
}

// A run of the topographic model of SetTopoModel in `dir`.
struct TopoRun : GridRun {
    explicit TopoRun(const TempDir& dir, int seams = 2) : GridRun(dir) { SetTopoModel(model, seams); }
};

// A .top file for the 10 x 10 model: blocks of 10 m over the seams, datum 200
// (the ground surface above seam 1), elevation(i, j) for block column i and row j.
template <class Elevation>
std::string TopFileText(Elevation elevation, int numValues = 100)
{
    std::string text = "1," + std::to_string(numValues) + ", 10.0, 10, 10, 1000.123, 2000.456, 200.0\n";
    text += "Ground surface elevations\nblock column outer, block row inner\n";
    char buf[64];
    for (int i = 1; i <= 10; ++i)
        for (int j = 1; j <= 10; ++j) {
            std::snprintf(buf, sizeof buf, "%10.4f\n", elevation(i, j));
            text += buf;
        }
    return text;
}

// The report of one call: runs `body` with a report file and returns its text.
template <class Body>
std::string WithReport(const TempDir& dir, Body body, const std::string& name = "m.out")
{
    std::FILE* report = std::fopen(dir.File(name).c_str(), "w");
    body(report);
    std::fclose(report);
    return ReadFile(dir.File(name));
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

inline std::vector<std::string> Split(const std::string& line, char sep = ',')
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    return out;
}

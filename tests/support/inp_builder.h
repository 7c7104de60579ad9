// InpBuilder: the text of a complete input file for end-to-end tests of a
// run: materials, grid, seams, options and the codes of every element of
// every seam and step (by default every element 'A' with a mined-out
// rectangle per seam), written as the pre-processor writes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct InpBuilder {
    struct Seam {
        double x = 0, y = 0, z = -300, thickness = 2;
    };

    std::string title = "End-to-end test model";
    double poisson = 0.25, modulus = 2.0e10, layer = 10.0;
    int units = 2;
    // Material lines: type and five values.
    std::vector<std::vector<double>> materials = {{1, 2.0e9, 1.0e9, 0, 0, 0}};
    double width = 5.0;
    int nx = 20, ny = 20;
    double gradient = 25000.0;
    std::vector<Seam> seams = {Seam{}};
    double relax = 1.5, tol = 1.0e-6;
    int maxIterations = 5000;
    int steps = 1;
    int surface = 0, offSeamPlanes = 0, topo = 0, safety = 0, remote = 0, energy = 0, fault = 0, roof = 0;
    int bcNorth = 0, bcEast = 0, bcSouth = 0, bcWest = 0;
    std::string offSeamLine; // written when offSeamPlanes > 0
    std::string faultLine;   // written when fault == 1

    // Code of element (x, y) of a seam at a step; the default mines the
    // rectangle x in [nx/4+1, 3nx/4], y in [ny/4+1, 3ny/4] from step 1 on and
    // leaves the rest as material 'A'.
    std::function<char(int step, int seam, int x, int y)> code;

    std::string Text() const;
    // Writes the text to `path`; returns the path.
    std::string WriteTo(const std::string& path) const;
};

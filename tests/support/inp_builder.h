// InpBuilder: the text of a complete input file for end-to-end tests of a
// run: materials, grid, seams, options and the codes of every element of
// every seam and step (by default every element 'A' with a mined-out
// rectangle per seam), written by WriteInput.  WithValue changes one value of
// such a text, for files the writer would refuse (eleven seams).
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
    struct OffSeam { // written when offSeamPlanes > 0
        double width = 10, x = 0, y = 0;
        int numX = 10, numY = 10;
        std::vector<double> z = {-100}; // plane 1, 2, ...
    } offSeam;
    struct Fault { // written when fault == 1
        int parallelY = 0, xFirst = 1, xLast = 1, yFirst = 1, yLast = 1;
    } faultLine;

    // Code of element (x, y) of a seam at a step; the default mines the
    // rectangle x in [nx/4+1, 3nx/4], y in [ny/4+1, 3ny/4] from step 1 on and
    // leaves the rest as material 'A'.
    std::function<char(int step, int seam, int x, int y)> code;

    std::string Text() const;
    // Writes the text to `path`; returns the path.
    std::string WriteTo(const std::string& path) const;
};

// `text` with value n (from 0) of line `line` (from 1) replaced by `value`.
std::string WithValue(const std::string& text, int line, int n, const std::string& value);

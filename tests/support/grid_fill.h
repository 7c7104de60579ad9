// Grid: a one-based [1..nx][1..ny] double grid with every element set to v,
// for tests and benchmarks of the kernels.
#pragma once

#include "core/owned_array.h"

inline DMatrix Grid(int nx, int ny, double v = 0.0)
{
    DMatrix g;
    g.Allocate(1, nx, 1, ny);
    g.Fill(v);
    return g;
}

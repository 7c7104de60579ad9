#include "solver/sor_kernel.h"

namespace tavisk::sor {

void ApplySymmetryEdges(double** w, int nx, int ny, int north, int east, int south, int west)
{
    if (north == 1)
        for (int i = 0; i <= nx + 1; ++i) w[i][ny + 1] = w[i][ny];
    if (east == 1)
        for (int j = 0; j <= ny + 1; ++j) w[nx + 1][j] = w[nx][j];
    if (south == 1)
        for (int i = 0; i <= nx + 1; ++i) w[i][0] = w[i][1];
    if (west == 1)
        for (int j = 0; j <= ny + 1; ++j) w[0][j] = w[1][j];
}

} // namespace tavisk::sor

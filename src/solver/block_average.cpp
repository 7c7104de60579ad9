#include "solver/block_average.h"

void BlockAverage(double** fine, int nx, int ny, double** coarse, int nbx, int nby, int b)
{
    for (int I = 1; I <= nbx; ++I)
        for (int J = 1; J <= nby; ++J) coarse[I][J] = 0.0;
    for (int i = 1; i <= nx; ++i) {
        double* row = coarse[(b + i - 1) / b];
        for (int j = 1; j <= ny; ++j) row[(b + j - 1) / b] += fine[i][j];
    }
    const double cells = b * b;
    for (int I = 1; I <= nbx; ++I)
        for (int J = 1; J <= nby; ++J) coarse[I][J] /= cells;
}

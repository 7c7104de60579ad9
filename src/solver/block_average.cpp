#include "solver/block_average.h"

#include "solver/column_parts.h"

void BlockAverage(double** fine, int nx, int ny, double** coarse, int nbx, int nby, int b, int threads)
{
    const double cells = b * b;
    // A part owns the block columns I0..I1 and so the fine columns of those
    // blocks; the last part also the fine columns past the last whole block.
    const int parts = tavisk::columns::PartsFor(threads, nbx, nby * b * b, 1.0);
    tavisk::columns::ForColumns(parts, nbx, [&](int I0, int I1) {
        for (int I = I0; I <= I1; ++I)
            for (int J = 1; J <= nby; ++J) coarse[I][J] = 0.0;
        const int i1 = (I1 == nbx) ? nx : I1 * b;
        for (int i = (I0 - 1) * b + 1; i <= i1; ++i) {
            double* row = coarse[(b + i - 1) / b];
            for (int j = 1; j <= ny; ++j) row[(b + j - 1) / b] += fine[i][j];
        }
        for (int I = I0; I <= I1; ++I)
            for (int J = 1; J <= nby; ++J) coarse[I][J] /= cells;
    });
}

// BlockAverage: coarsens a grid into square blocks of b x b cells.
//
//     coarse[I][J] = (sum of fine[i][j] over the block's cells) / (b b),
//
// each block's sum taken column by column (i), row by row (j) within.
//
// Contract: fine holds cells 1..nx by 1..ny; coarse is overwritten over
// 1..nbx by 1..nby and has room for ceil(nx / b) by ceil(ny / b) cells.
// Fine cell (i, j) belongs to block (ceil(i / b), ceil(j / b)); cells past
// the last whole block are added into a cell past nbx or nby that is neither
// cleared nor read.  With threads other than 1 (0: every core) the block
// columns are split over threads (solver/column_parts.h); each block's sum
// keeps its terms and their order.
#pragma once

void BlockAverage(double** fine, int nx, int ny, double** coarse, int nbx, int nby, int b, int threads = 1);

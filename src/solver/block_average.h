// BlockAverage: coarsens a grid into square blocks of b x b cells.
#pragma once

// fine: cells 1..nx by 1..ny; coarse: at least 1..nbx by 1..nby, overwritten.
// Fine cell (i, j) belongs to block (ceil(i / b), ceil(j / b)); every block
// sum is divided by b x b.
void BlockAverage(double** fine, int nx, int ny, double** coarse, int nbx, int nby, int b);

// The per-seam result files (.f1, .f2, ...).
//
// A seam's file is created at step 1 with a line of grid data and the two
// header lines that SetupUnits built, and receives one block of NX x NY
// element lines per mining step, x outer and y inner.  A line holds the
// present columns of the column table (core/result_columns.h) in table order,
// each value times the factor of its unit kind as "%12.5g"; the columns of one
// option form a group that starts with "," and is joined by ", ".
#pragma once

#include "core/model_dat.h"
#include "core/result_columns.h"

#include <cstdio>
#include <vector>

// Writes step `step` of every seam: creates the files at step 1 and appends
// otherwise.  Sets m_resultPath to the file being written.  Returns 0, or 1
// after the message box "Error in Opening Output File - PES1" when a file
// cannot be opened (the later seams are not written for this step).  Throws
// FatalError when a file was cut short.
int PrintElementStress(CModelDat& model, int step);

// Writes the element lines of seam s for the given present columns.  The
// lines are formatted on `threads` threads (0: every hardware thread; a small
// grid on one) in rounds: each thread formats a range of consecutive lines,
// about 64 KiB of text, into its own buffer, and the calling thread writes the
// buffers in file order, so the bytes never depend on the thread count.  A
// failed write shows in f's error flag, as with one thread.
void WriteStepBlock(std::FILE* f, const RunGrids& grids, const ResultUnits& units, const ElementGrid& grid,
                    const std::vector<const ResultColumn*>& columns, int s, int threads);

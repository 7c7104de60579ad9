// Element-by-element grid passes split over the threads by columns.
//
// A pass whose every value is computed from inputs that no other column of
// the pass writes (the evaluation phases, block averaging, the strain
// differences) can run its columns on several threads: the columns 1..nx
// are split into consecutive ranges, one per part of the process's team
// (core/threads.h), and each value is computed by the same operations in the
// same order as on one thread.  A running sum or maximum over the grid is
// not such a pass: it stays on the calling thread.
//
// Notices and errors keep their one-thread order.  A pass that writes
// notices or stops with an error (a material code without a law) gives each
// part notices of its own that keep what was written; after every part has
// finished, the calling thread passes the kept text on part by part, in
// column order, and the first part that threw ends the pass with its
// exception right after its own text.  The notices and the error are thus
// those of one thread; the columns after the error, which one thread would
// not have reached, are computed and left as they are (the run stops).
//
// Contract: parts >= 1 (from PartsFor); f must write only its own columns'
// values and read nothing another part writes in the same call.
#pragma once

#include <functional>

class Notices;

namespace tavisk::columns {

// Parts for a pass over nx columns of ny elements costing about `cost` each,
// in units of one plain arithmetic update of an element: the requested
// threads (0: every hardware thread), no more than nx, and unless threading
// is forced none with less work than the hand-over to a thread costs.
int PartsFor(int threads, int nx, int ny, double cost);

// Runs f(first, last) over the parts' column ranges at once, part 0 on the
// calling thread; returns when every part has.
void ForColumns(int parts, int nx, const std::function<void(int first, int last)>& f);

// As above for a pass that writes notices or may stop with an error: f gets
// the notices to write to (see the header comment for their order).
void ForColumns(int parts, int nx, Notices& notices,
                const std::function<void(int first, int last, Notices& notices)>& f);

} // namespace tavisk::columns

// Every file a check or a run of a model writes next to its input file, and
// the guard that none of them is the input file itself (an input file named
// MODEL.out or MODEL.f1 would otherwise be overwritten by the run's output).
#pragma once

#include <string>
#include <vector>

class CModelDat;

// The report, the step code files, the result files (.fN), the off-seam files
// (.ofP), the topographic cache and its key, the run record and the lock.
// Needs the model's counts (seams, steps, planes), so it is called after the
// header lines have been read.
std::vector<std::string> ModelOutputPaths(const CModelDat& model);

// The first output path that is the input file (the same path, or a link to
// the same file); "" when there is none.
std::string OutputThatIsTheInput(const CModelDat& model);

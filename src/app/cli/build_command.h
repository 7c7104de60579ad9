// Building a model's input file from its description, for the commands that
// accept a description in place of an input file (build, run, plot).
#pragma once

#include "build/write_model.h"

#include <cstdio>
#include <string>

using tavisk::build::IsDescriptionPath;

// Builds the description into `inputPath`: warnings to `err`, the summary
// (when asked) and the written file's name to `out` (nothing when `out` is
// null).  Returns 0, or the exit
// status after writing the error's message to `err` (no input file is left).
int BuildFromDescription(const std::string& descriptionPath, const std::string& inputPath, bool printSummary,
                         std::FILE* out, std::FILE* err);

// The input file whose results a design or map command reads, for a path
// that may name the description MODEL.toml (as `run` takes it): MODEL.inp
// beside it.  A description that changed after that input file was built
// (the run record then vouches for results of the older description) is
// refused: `refusal` names both files and the result is "".  Any other path
// is returned as it is.
std::string ResultsInputPath(const std::string& path, std::string& refusal);

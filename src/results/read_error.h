// The error of the readers of finished runs.
//
// A missing or truncated result file, a step, seam or column that does not
// exist, a file that cannot be written: the readers and exporters throw the
// engine's FatalError with the text that says what is wrong (naming the file,
// and the line where there is one) and exit status 1.  The command line
// writes the text after the command's name and exits with the status; the
// window shows it in place of the map.
#pragma once

#include "core/fatal_error.h"

#include <string>
#include <utility>

// The error to throw: `throw ResultError("...")`.
inline FatalError ResultError(std::string message) { return FatalError(std::move(message), 1); }

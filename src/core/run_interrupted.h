// RunInterrupted: the user asked the run to stop (Ctrl-C or a termination
// signal on the command line).
//
// It is a FatalError with its text and a non-zero exit status, so every front
// end shows and exits with it like any other; the run driver tells it apart
// (IsInterruption) and records the run as "interrupted", not "failed": the
// steps done so far are sound, the run is merely incomplete.  The window's
// quit request (FatalError::Quit) is an interruption too.
#pragma once

#include "core/fatal_error.h"

class RunInterrupted : public FatalError {
public:
    RunInterrupted(std::string message, int status) : FatalError(std::move(message), status) {}
};

inline bool IsInterruption(const FatalError& e)
{
    return e.IsQuit() || dynamic_cast<const RunInterrupted*>(&e) != nullptr;
}

// InputError: a model's file could not be read or its report not written.
//
// The reader, the input echo and the relaxation warnings stop with an
// InputError, the engine's FatalError with three meanings fixed: Message() is
// the text of the failed check ending in its tag ("... - RI5c\n"), Status() is
// the number of the check (the process exit status of the command line), and
// Detail() is the second box the front ends show after it ("The Input File
// was not the Correct Format - OFO1" after a failed read, "Could not Write the
// Output File - OFO2" after a failed echo).  Unlike any other FatalError it
// does not end the program: the window shows both texts and waits for the
// next File > Open; the command line shows them and exits with the status.
#pragma once

#include "core/fatal_error.h"

class InputError : public FatalError {
public:
    using FatalError::FatalError;
};

// The second texts of the input errors.
inline constexpr const char* kReadFailedText = "The Input File was not the Correct Format - OFO1";
inline constexpr const char* kEchoFailedText = "Could not Write the Output File - OFO2";

// Checked closing of the text files the program writes.
//
// fprintf reports a failed write only through the stream's error flag, and a
// full disk often shows only when the buffer is flushed at fclose.  Every file
// that holds results is closed with CloseWrittenFile, so that a file cut short
// is an error (FatalError with status 1 naming the file) and not a run that
// claims success.
#pragma once

#include "core/fatal_error.h"

#include <cstdio>
#include <string>

// Closes f; throws FatalError if any write to it failed or the close failed.
inline void CloseWrittenFile(std::FILE* f, const std::string& path)
{
    const bool writeFailed = std::ferror(f) != 0;
    const bool closeFailed = std::fclose(f) != 0;
    if (writeFailed || closeFailed) {
        throw FatalError("Could not write the file " + path +
                             " completely: it was cut short (is the disk full or the folder gone?)\n",
                         1);
    }
}

// Closes f and reports whether every write and the close succeeded.
inline bool CloseAndCheck(std::FILE* f)
{
    const bool writeFailed = std::ferror(f) != 0;
    const bool closeFailed = std::fclose(f) != 0;
    return !(writeFailed || closeFailed);
}

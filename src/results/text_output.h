// Writing the design outputs (pillar table, summary, profiles): numbers as
// short locale-independent text and whole files that are either complete or
// absent.
#pragma once

#include <string>

// Six significant digits, "C" conventions whatever the locale ("1.5",
// "2.34568e+06", "inf").
std::string NumberText(double value);

// Writes `text` to `path` through WriteFileAtomically (core/atomic_file.h),
// throwing FatalError (status 1) with its reason when it cannot, so a
// failure (a full disk, a folder that cannot be written, a symbolic link)
// leaves no partial file and the older file as it was.
void WriteWholeFile(const std::string& path, const std::string& text);

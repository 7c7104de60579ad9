// Writing the design outputs (pillar table, summary, profiles): numbers as
// short locale-independent text and whole files that are either complete or
// absent.
#pragma once

#include <string>

// Six significant digits, "C" conventions whatever the locale ("1.5",
// "2.34568e+06", "inf").
std::string NumberText(double value);

// Writes `text` to `path` through a temporary file in the same folder that
// is renamed into place (throwing FatalError, status 1, when it
// cannot), so a failure (a full disk, a folder that cannot be
// written) leaves no partial file and no older file is half-overwritten.
void WriteWholeFile(const std::string& path, const std::string& text);

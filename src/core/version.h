// The program's version, from the project() line of CMakeLists.txt.  The run
// record keeps it, since results belong to the program that computed them.
#pragma once

#ifndef TAVISK_VERSION
#define TAVISK_VERSION "unknown"
#endif

inline constexpr const char* kTaviskVersion = TAVISK_VERSION;

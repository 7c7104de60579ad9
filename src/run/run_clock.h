// Run-wide time stamps, in whole calendar seconds.
//
// g_runStartTime is taken when a run starts; every elapsed-time report during
// the run is "now - g_runStartTime".  A timed phase sets g_phaseStartTime
// before its work and g_currentTime after it; g_phaseSeconds is their
// difference, the value its report line prints and the profile receives.
#pragma once

#include <cstdint>
#include <ctime>

inline std::int64_t g_runStartTime = 0;
inline std::int64_t g_phaseStartTime = 0;
inline std::int64_t g_currentTime = 0;
inline std::int64_t g_phaseSeconds = 0;

inline std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

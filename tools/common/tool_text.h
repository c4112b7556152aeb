// Small things every tool says the same way: exit codes, the version, and
// durations.
#pragma once

#include <cstdint>
#include <string>

namespace qz5m::tools {

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;      // the input cannot be used, or output cannot be written
inline constexpr int exitUsage = 2;        // the command line is wrong
inline constexpr int exitInterrupted = 130;  // ended by Ctrl-C, as shells report SIGINT

// "NAME (QZ5M) VERSION", for --version.
std::string versionLine(const char* toolName);

// Frames at the mix rate as m:ss.mmm, or h:mm:ss.mmm from an hour on
// (milliseconds truncated).
std::string formatDuration(int64_t frames);

// The same to whole seconds, for a status line: m:ss or h:mm:ss.
std::string formatClock(int64_t frames);

}  // namespace qz5m::tools

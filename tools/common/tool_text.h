// Durations as every tool prints them; the exit codes and the version line
// are in tool_conventions.h.
#pragma once

#include <cstdint>
#include <string>

#include "tool_conventions.h"

namespace qz5m::tools {

// Frames at the mix rate as m:ss.mmm, or h:mm:ss.mmm from an hour on
// (milliseconds truncated).
std::string formatDuration(int64_t frames);

// The same to whole seconds, for a status line: m:ss or h:mm:ss.
std::string formatClock(int64_t frames);

}  // namespace qz5m::tools

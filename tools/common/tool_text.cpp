/*
 * Turns frame counts at the mixer's rate into clock text. Both public functions go through the
 * same conversion to milliseconds and the same formatter, and differ only in whether the
 * milliseconds are shown.
 */
#include "tool_text.h"

#include <cstdio>

#include "mixer/output_settings.h"

namespace qz5m::tools {

namespace {

// The hours field appears only from 3600 seconds on, and below an hour the minutes are not
// wrapped. For example, 3,725,500 ms is 3725 s, which gives "1:02:05", then ".500".
std::string clock(int64_t milliseconds, bool withMilliseconds)
{
    const int64_t seconds = milliseconds / 1000;
    char text[48];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    std::string result = text;
    if (withMilliseconds) {
        std::snprintf(text, sizeof text, ".%03lld", static_cast<long long>(milliseconds % 1000));
        result += text;
    }
    return result;
}

// A negative count reads as 0. Multiplying before dividing keeps whole milliseconds, and the
// remainder is truncated.
int64_t toMilliseconds(int64_t frames) { return frames < 0 ? 0 : frames * 1000 / mix::mixRate; }

}  // namespace

std::string formatDuration(int64_t frames) { return clock(toMilliseconds(frames), true); }

std::string formatClock(int64_t frames) { return clock(toMilliseconds(frames), false); }

}  // namespace qz5m::tools

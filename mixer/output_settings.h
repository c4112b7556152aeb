// The output's fixed settings; nothing changes them at run time.
#pragma once

#include <cstdint>

namespace qz5m::mix {

inline constexpr int32_t mixRate = 44100;          // output frames per second
inline constexpr int32_t bufferLengthMs = 1000;    // sets the ring size

}  // namespace qz5m::mix

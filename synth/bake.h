// Baking: run the instrument programs and write their results into the song
// image before it is loaded.
#pragma once

#include <cstdint>

namespace qz5m::synth {

// The work copy the image is baked in; a larger image is not baked.
inline constexpr int32_t songWorkCopySize = 2229071;

// Runs the fifteen programs and writes their samples into the "music"
// resource's bytes, in place.
void bakeSongSamples();

}  // namespace qz5m::synth

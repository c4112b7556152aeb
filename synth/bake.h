// Baking: run the instrument programs and write their results into the song
// image before it is loaded.
#pragma once

#include <cstdint>
#include <span>

namespace qz5m::synth {

// The work copy the image is baked in; a larger image is not baked.
inline constexpr int32_t songWorkCopySize = 2229071;

// The same bake on an image held elsewhere (a song compiled from its source
// by a tool): the fifteen programs run in order and write their samples
// into image in place. An image larger than the work copy is not written
// to, but the programs still run, as they do for the program's own song.
void bakeSongImage(std::span<uint8_t> image);

}  // namespace qz5m::synth

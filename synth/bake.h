// Baking: run the instrument programs and write their results into the song
// image before it is loaded.
#pragma once

namespace qz5m::synth {

// Runs the fifteen programs and writes their samples into the "music"
// resource's bytes, in place.
void bakeSongSamples();

}  // namespace qz5m::synth

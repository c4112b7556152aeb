// Baking the program's own song: its "music" resource's bytes, in place.
// Built apart from the engine, since finding a resource is the platform's.
#pragma once

namespace qz5m::synth {

// Runs the fifteen programs and writes their samples into the "music"
// resource's bytes, in place.
void bakeSongSamples();

}  // namespace qz5m::synth

#include "synth/bake.h"

namespace qz5m::synth {

// Placeholder until the interpreter exists: the image keeps its empty samples.
void bakeSongSamples() {}

}  // namespace qz5m::synth

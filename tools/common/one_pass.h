// How long one pass of a song lasts at the tools' output rate (see
// sequencer/song_pass.h for where a pass ends).
#pragma once

#include <cstdint>

#include "mixer/output_settings.h"
#include "module/song.h"
#include "sequencer/song_pass.h"

namespace qz5m::tools {

// Thirty minutes of output.
inline constexpr int64_t onePassCapFrames = seq::onePassCap(mix::mixRate);

using seq::OnePass;

// Runs the song's ticks from its start, as start of playback prepares it,
// without mixing, on a player of its own. Leaves the module's position
// fields where the pass ended: call it before playback starts (start of
// playback prepares them all again).
OnePass measureOnePass(song::Module& module, int64_t capFrames = onePassCapFrames);

}  // namespace qz5m::tools

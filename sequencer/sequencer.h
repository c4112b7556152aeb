// The sequencer's entry points used outside it.
#pragma once

#include <cstdint>

#include "mixer/player.h"

namespace qz5m::seq {

// The tick callback: one tick of the song the player plays (a row tick or a
// later tick). Nothing happens without a module.
void sequencerTick(mix::Player& player);

// Play start: the module's playback fields from its defaults (position 0,
// first tick due at once) and the in-use channels cleared and bound to their
// primary voices.
void preparePlayback(mix::Player& player);

// Sets Module::bpm and Module::samplesPerTick for the given tempo at the
// player's output rate.
void setBpm(mix::Player& player, int32_t bpm);

}  // namespace qz5m::seq

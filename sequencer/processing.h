// The two steps of the song: the row tick reads a new pattern row, the later
// ticks of a row continue its effects. Each ends every channel with its voice
// update.
#pragma once

#include "mixer/player.h"

namespace qz5m::seq {

// Both work on the player's module, channels and voices; the module is set.
void processRow(mix::Player& player);
void processTick(mix::Player& player);

}  // namespace qz5m::seq

// The channel-to-voice update: what the sequencer changed on a channel this
// tick becomes voice registers (trigger with hand-over, gain targets, step).
#pragma once

#include "module/song.h"
#include "sequencer/channel.h"

namespace qz5m::mix {

struct Player;

// For one of the player's channels, playing sample; its voices are the
// player's, and the step follows the player's output rate.
void updateVoice(Player& player, seq::Channel& channel, song::Sample& sample);

}  // namespace qz5m::mix

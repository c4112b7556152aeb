// Every channel of a song on its own, over one pass of the song: the song
// plays from its start as start of playback prepares it, block by block and
// tick by tick as the device would be fed, and each channel's voices are
// mixed into that channel's own buffer instead of the common one. Each
// channel's sound is therefore exactly what that channel adds to the full
// mix, before the mix is rounded to 16 bits.
#pragma once

#include <cstdint>
#include <functional>

#include "mixer/player.h"

namespace qz5m::mix {

// Receives, block by block in order, channel's interleaved 16-bit stereo
// frames, valid during the call.
using RenderedChannel = std::function<void(int32_t channel, const int16_t* samples, int32_t frames)>;

// Renders the first frames frames of the player's module for channels 0 ..
// channels - 1 (at most 32). False, with nothing rendered, for a player
// without a module or when the buffers cannot be had. The player must not be
// playing on a device meanwhile.
bool renderChannels(Player& player, int32_t channels, int64_t frames, const RenderedChannel& consumer);

}  // namespace qz5m::mix

/*
 * Sets a player's output rate and resets its song, voices and frame count for a fresh start.
 */
#include "mixer/player.h"

#include <algorithm>

#include "sequencer/sequencer.h"

namespace qz5m::mix {

void setOutputRate(Player& player, int32_t rate)
{
    // Out-of-range rates are clamped rather than refused.
    player.geometry = deriveOutputGeometry(std::clamp(rate, lowestOutputRate, highestOutputRate), bufferLengthMs);
}

void prepareSongStart(Player& player)
{
    resetVoices(player);
    seq::preparePlayback(player);
    player.frames.store(0, std::memory_order_relaxed);
}

}  // namespace qz5m::mix

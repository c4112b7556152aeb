/*
 * Reads and changes a player's muted-channel mask, one bit per channel, with relaxed atomic
 * operations, so these calls need no lock.
 */
#include "mixer/channel_routing.h"

#include "mixer/player.h"

namespace qz5m::mix {

void setMutedChannels(Player& player, uint32_t mask) { player.mutedChannels.store(mask, std::memory_order_relaxed); }

uint32_t mutedChannels(const Player& player) { return player.mutedChannels.load(std::memory_order_relaxed); }

uint32_t toggleMutedChannel(Player& player, int channel)
{
    if (channel < 0 || channel >= routedChannels)
        return mutedChannels(player);
    const uint32_t bit = uint32_t{1} << channel;
    // fetch_xor returns the old mask, so xoring the bit again gives the new one: old 0b0101,
    // channel 1 gives 0b0111.
    return player.mutedChannels.fetch_xor(bit, std::memory_order_relaxed) ^ bit;
}

}  // namespace qz5m::mix

#include "mixer/channel_routing.h"

#include <atomic>

namespace qz5m::mix {

namespace {
std::atomic<uint32_t> mutedSet{0};
}  // namespace

void setMutedChannels(uint32_t mask) { mutedSet.store(mask, std::memory_order_relaxed); }

uint32_t mutedChannels() { return mutedSet.load(std::memory_order_relaxed); }

uint32_t toggleMutedChannel(int channel)
{
    if (channel < 0 || channel >= routedChannels)
        return mutedChannels();
    const uint32_t bit = uint32_t{1} << channel;
    return mutedSet.fetch_xor(bit, std::memory_order_relaxed) ^ bit;
}

}  // namespace qz5m::mix

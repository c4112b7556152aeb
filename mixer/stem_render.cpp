/*
 * Renders each channel separately by running the song block by block and routing voices into
 * per-channel float slices. Each block is converted channel by channel and passed on.
 */
#include "mixer/stem_render.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "mixer/block_schedule.h"
#include "mixer/channel_routing.h"
#include "mixer/output_buffers.h"
#include "mixer/voice_mixer.h"

namespace qz5m::mix {

bool renderChannels(Player& player, int32_t channels, int64_t frames, const RenderedChannel& consumer)
{
    if (!player.module)
        return false;
    // A negative count becomes 0: the song still runs for frames frames, but nothing is mixed or
    // delivered.
    channels = std::clamp(channels, 0, routedChannels);
    const int32_t blockFrames = player.geometry.blockFrames;
    const Ramp ramp = player.geometry.ramp();
    const auto blockValues = static_cast<std::size_t>(blockFrames) * outputChannels;
    std::vector<float> mixed;
    std::vector<int16_t> samples;
    // Allocation happens before prepareSongStart, so a failure leaves the player untouched.
    try {
        mixed.resize(blockValues * static_cast<std::size_t>(channels));
        samples.resize(blockValues);
    } catch (const std::bad_alloc&) {
        return false;
    }
    prepareSongStart(player);
    float* outputs[routedChannels] = {};
    for (int64_t done = 0; done < frames; done += blockFrames) {
        // The mixer adds into its outputs, so every channel's slice is zeroed before each block.
        std::fill(mixed.begin(), mixed.end(), 0.0f);
        // The same blocks as the device is fed, so that every voice is mixed
        // in the same stretches as in the full mix.
        scheduleBlock(player, blockFrames, [&](int32_t offset, int32_t run) {
            // Each run gets, for every channel, the start of that channel's slice plus offset
            // frames.
            for (int32_t c = 0; c < channels; ++c)
                outputs[c] = mixed.data() + blockValues * static_cast<std::size_t>(c) +
                             static_cast<std::size_t>(offset) * outputChannels;
            mixVoicesRouted(ramp, player.voices, voiceCount, outputs, run);
        });
        // Whole blocks are always computed, but the last delivery is cut to what remains: for 1000
        // frames at 884 a block, the second chunk is 116 frames.
        const auto chunk = static_cast<int32_t>(std::min<int64_t>(frames - done, blockFrames));
        for (int32_t c = 0; c < channels; ++c) {
            convert(samples.data(), mixed.data() + blockValues * static_cast<std::size_t>(c), chunk);
            if (consumer)
                consumer(c, samples.data(), chunk);
        }
    }
    return true;
}

}  // namespace qz5m::mix

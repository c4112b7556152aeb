/*
 * Drives a mix::Player over a module in blocks of the output geometry's size. Each block is laid
 * out by scheduleBlock, which calls back to mix the spans between ticks into one shared float
 * buffer. The block is then checked for values that are not finite and converted to 16 bits. A
 * tick listener counts ticks so the run stays bounded.
 */
#include "fuzz/play_song.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mixer/block_schedule.h"
#include "mixer/output_buffers.h"
#include "mixer/player.h"
#include "mixer/voice_mixer.h"

namespace qz5m::fuzz {

namespace {

constexpr int32_t blockFrames = mix::outputGeometry.blockFrames;

float mixed[2 * blockFrames];
int16_t converted[2 * blockFrames];

void countTick(mix::Player&, bool, void* ticks) { ++*static_cast<int*>(ticks); }

}  // namespace

std::string playSong(song::Module& module)
{
    // What start of playback prepares, without a device or a ring.
    mix::Player player(&module);
    mix::prepareSongStart(player);
    int ticks = 0;
    player.tickListener = {&countTick, &ticks};
    for (int32_t played = 0; played < maxPlayedFrames && ticks < maxPlayedTicks; played += blockFrames) {
        // Cleared for each block, so no value from the previous block is checked again.
        std::fill(std::begin(mixed), std::end(mixed), 0.0f);
        // The block refill's schedule: ticks where they fall, the voices
        // mixed between them.
        mix::scheduleBlock(player, blockFrames, [&player](int32_t offset, int32_t frames) {
            // offset counts frames, and each frame is two interleaved floats.
            mix::mix(player, mixed + 2 * offset, frames);
        });
        const auto bad = std::find_if(std::begin(mixed), std::end(mixed), [](float v) { return !std::isfinite(v); });
        if (bad != std::end(mixed)) {
            char fault[96];
            std::snprintf(fault, sizeof fault, "a mixed value is not finite after %d ticks", ticks);
            return fault;
        }
        mix::convert(converted, mixed, blockFrames);
    }
    return {};
}

}  // namespace qz5m::fuzz

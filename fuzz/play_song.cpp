#include "fuzz/play_song.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mixer/block_schedule.h"
#include "mixer/output_buffers.h"
#include "mixer/voice.h"
#include "mixer/voice_mixer.h"
#include "sequencer/sequencer.h"

namespace qz5m::fuzz {

namespace {

constexpr int32_t blockFrames = mix::outputGeometry.blockFrames;

float mixed[2 * blockFrames];
int16_t converted[2 * blockFrames];
int ticks = 0;

// The loader's tick callback, counted.
void countedTick(song::Module* module)
{
    ++ticks;
    seq::sequencerTick(module);
}

}  // namespace

std::string playSong(song::Module& module)
{
    // What start of playback prepares, without a device or a ring.
    mix::setRampLength(mix::outputGeometry.rampLength);
    mix::resetVoices();
    seq::preparePlayback(&module);
    module.tickCallback = &countedTick;
    ticks = 0;
    for (int32_t played = 0; played < maxPlayedFrames && ticks < maxPlayedTicks; played += blockFrames) {
        std::fill(std::begin(mixed), std::end(mixed), 0.0f);
        // The block refill's schedule: ticks where they fall, the voices
        // mixed between them.
        mix::scheduleBlock(module, blockFrames, [](int32_t offset, int32_t frames) {
            mix::mix(mixed + 2 * offset, frames);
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

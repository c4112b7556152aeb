#include <algorithm>

#include "sequencer/sequencer.h"

namespace qz5m::seq {

void setBpm(mix::Player& player, int32_t bpm)
{
    song::Module* module = player.module;
    if (!module)
        return;
    // Effects never pass less than 32, but a song header may hold 0 (or a
    // negative value): such a tempo counts as 1 BPM.
    bpm = std::max(bpm, 1);
    module->bpm = bpm;
    // Evaluated in this order with single-precision 0.4 and 0.001; at 44,100 Hz
    // this is floor(110250 / bpm) for every bpm from 1 to 255.
    constexpr float pointFour = 0.4f;
    constexpr float milli = 0.001f;
    const double frames = 1000.0 / (bpm * static_cast<double>(pointFour)) * player.geometry.rate *
                          static_cast<double>(milli);
    // Very fast tempos still leave one frame per tick, so the output's refill
    // always moves on.
    module->samplesPerTick = std::max(static_cast<int32_t>(frames), 1);
}

}  // namespace qz5m::seq

#include "mixer/output_settings.h"
#include "sequencer/sequencer.h"

namespace qz5m::seq {

void setBpm(song::Module* module, int32_t bpm)
{
    module->bpm = bpm;
    // Evaluated in this order with single-precision 0.4 and 0.001; at 44,100 Hz
    // this is floor(110250 / bpm) for every bpm from 1 to 255.
    constexpr float pointFour = 0.4f;
    constexpr float milli = 0.001f;
    const double frames = 1000.0 / (bpm * static_cast<double>(pointFour)) * mix::mixRate *
                          static_cast<double>(milli);
    module->samplesPerTick = static_cast<int32_t>(frames);
}

}  // namespace qz5m::seq

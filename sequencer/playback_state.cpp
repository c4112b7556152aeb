#include <algorithm>

#include "mixer/voice.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"

namespace qz5m::seq {

void preparePlayback(song::Module* module)
{
    module->globalVolume = module->initialGlobalVolume;
    module->nextOrder = -1;
    module->nextRow = -1;
    module->speed = module->defaultSpeed;
    module->row = 0;
    module->order = 0;
    module->samplesToNextTick = 0;
    module->tick = 0;
    module->patternDelayTicks = 0;
    setBpm(module, module->defaultBpm);

    const int used = std::clamp<int>(module->channelCount, 0, channelCapacity);
    for (int i = 0; i < used; ++i) {
        channels[i] = Channel{};
        channels[i].voice = &mix::voices[i];
    }
}

}  // namespace qz5m::seq

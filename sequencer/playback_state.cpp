/*
 * Resets the module's playback fields to its defaults and clears each in-use channel, binding it
 * to the voice of the same index.
 */
#include <algorithm>

#include "sequencer/sequencer.h"

namespace qz5m::seq {

void preparePlayback(mix::Player& player)
{
    song::Module* module = player.module;
    if (!module)
        return;
    module->globalVolume = module->initialGlobalVolume;
    // -1 marks that no jump or break is pending.
    module->nextOrder = -1;
    module->nextRow = -1;
    module->nextPatternRow = 0;
    module->speed = module->defaultSpeed;
    module->row = 0;
    module->order = 0;
    module->samplesToNextTick = 0;
    module->tick = 0;
    module->patternDelayTicks = 0;
    setBpm(player, module->defaultBpm);

    // The clamp keeps the loop inside the channel and voice arrays.
    const int used = std::clamp<int>(module->channelCount, 0, channelCapacity);
    for (int i = 0; i < used; ++i) {
        player.channels[i] = Channel{};
        player.channels[i].voice = &player.voices[i];
        player.channels[i].panning = module->initialPanning[i];
    }
}

}  // namespace qz5m::seq

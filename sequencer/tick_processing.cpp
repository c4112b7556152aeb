// The later ticks of a row: envelopes, fade-out, the repeating volume-column
// commands and the continuous effects. Notes and instruments are not read
// again.
#include "mixer/voice_update.h"
#include "sequencer/channel.h"
#include "sequencer/effects.h"
#include "sequencer/envelope.h"
#include "sequencer/modulators.h"
#include "sequencer/pattern_access.h"
#include "sequencer/processing.h"

namespace qz5m::seq {

void processTick(mix::Player& player)
{
    song::Module& module = *player.module;
    const song::NoteCell* cells = currentRowCells(module);
    if (!cells)
        return;
    const int count = playingChannels(module);
    for (int i = 0; i < count; ++i) {
        Channel& channel = player.channels[i];
        const song::NoteCell& cell = cells[i];
        const Sound sound = chooseSound(module, channel);

        channel.volumeDelta = 0;
        channel.periodDelta = 0;
        channel.changeFlags = 0;
        stepEnvelopes(channel, sound.instrument);
        stepFadeout(channel, sound.instrument);
        volumeColumnTick(channel, cell.volume);
        tickEffect({player, module, channel, cell, sound.instrument, sound.sample});
        autoVibrato(channel, sound.instrument);
        mix::updateVoice(player, channel, sound.sample);
    }
}

}  // namespace qz5m::seq

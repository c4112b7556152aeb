// The row tick: every channel takes its cell's note, instrument, volume
// column and effect.
#include "mixer/voice_update.h"
#include "sequencer/channel.h"
#include "sequencer/effects.h"
#include "sequencer/envelope.h"
#include "sequencer/modulators.h"
#include "sequencer/pattern_access.h"
#include "sequencer/pitch.h"
#include "sequencer/processing.h"

namespace qz5m::seq {

namespace {

// Cell notes 1..96 play. 255 releases the key, and so does 97, the file's own
// key-off value, should a cell still hold it. Other values have no meaning
// and count as no note, so they never index past the keymap.
constexpr uint8_t highestNote = 96;
constexpr uint8_t fileKeyOff = 97;

bool playsNote(uint8_t note) { return note >= 1 && note <= highestNote; }
bool releasesKey(uint8_t note) { return note == song::keyOffNote || note == fileKeyOff; }

void processChannel(mix::Player& player, Channel& channel, const song::NoteCell& cell, RowState& row)
{
    song::Module& module = *player.module;
    const auto effect = static_cast<Effect>(cell.effect);
    // A tone portamento in the effect column glides to the cell's note with
    // the instrument and sample already playing.
    const bool portamentoRow = effect == Effect::tonePorta || effect == Effect::tonePortaVolumeSlide;
    const bool hasNote = playsNote(cell.note);

    if (cell.instrument != 0 && !portamentoRow)
        channel.instrumentIndex = static_cast<uint8_t>(cell.instrument - 1);
    if (hasNote && !portamentoRow)
        channel.noteIndex = static_cast<uint8_t>(cell.note - 1);
    const Sound sound = chooseSound(module, channel);

    row.before = {channel.period, channel.volume, channel.panning};
    // A tremolo that ends leaves its last offset in the volume.
    if (channel.lastEffect == static_cast<uint8_t>(Effect::tremolo) && effect != Effect::tremolo)
        channel.volume = row.before.volume + channel.volumeDelta;
    channel.volumeDelta = 0;
    channel.changeFlags = 0;
    channel.lastEffect = cell.effect;

    if (hasNote) {
        setNotePeriod(channel, cell.note, sound.sample, module);
        if (!portamentoRow)
            channel.period = channel.notePeriod;
        channel.changeFlags = changeTrigger;  // a portamento clears it again
    }
    channel.periodDelta = 0;
    channel.changeFlags |= changeFrequency | changeVolume;

    if (cell.instrument != 0)
        resetChannel(channel, sound.sample);
    if (cell.volume != 0)
        volumeColumn(channel, cell.volume);
    if (releasesKey(cell.note) || effect == Effect::keyOff)
        channel.keyOff = 1;

    stepEnvelopes(channel, sound.instrument);
    // Without a volume envelope a released note falls silent on the row tick.
    if (!(sound.instrument.volumeEnvelopeFlags & song::envelopeOn) && channel.keyOff)
        channel.volumeEnvelopeValue = 0;
    stepFadeout(channel, sound.instrument);

    rowEffect({player, module, channel, cell, sound.instrument, sound.sample}, row);
    autoVibrato(channel, sound.instrument);
    mix::updateVoice(player, channel, sound.sample);
}

}  // namespace

void processRow(mix::Player& player)
{
    song::Module& module = *player.module;
    module.nextOrder = -1;
    module.nextRow = -1;
    const song::NoteCell* cells = currentRowCells(module);
    if (!cells)
        return;
    RowState row{};
    // Strictly in channel order: jumps, breaks and loops of later channels
    // win, and each channel's voice is updated before the next begins.
    const int count = playingChannels(module);
    for (int i = 0; i < count; ++i)
        processChannel(player, player.channels[i], cells[i], row);
}

}  // namespace qz5m::seq

// MOD's row and tick steps: ProTracker's rules, as the players people trust
// follow them. No instruments beyond one sample each, no envelopes, no
// volume column; the effects are ProTracker's sixteen and its E commands.
//
// Where ProTracker means what XM means, the XM pieces serve (effects.h,
// modulators.h). What differs: most effects keep no memory (a zero
// parameter slides by nothing), slides stop at the period limits of the
// tracker, vibrato sounds only on the later ticks of a row, a new note
// resets the vibrato and tremolo phases, a sample offset beyond the sample
// plays its loop or nothing, and note cut at tick 0 cuts at once.
#include <algorithm>
#include <cmath>

#include "mixer/voice_update.h"
#include "module/mod_format.h"
#include "sequencer/channel.h"
#include "sequencer/effects.h"
#include "sequencer/format_rules.h"
#include "sequencer/modulators.h"
#include "sequencer/pattern_access.h"
#include "sequencer/pitch.h"

namespace qz5m::seq {

namespace {

constexpr int32_t lowestPeriod = song::mod::lowestPeriod * song::mod::periodScale;
constexpr int32_t highestPeriod = song::mod::highestPeriod * song::mod::periodScale;
constexpr uint8_t highestNote = 96;

uint8_t x(const EffectContext& c) { return highNibble(c.cell.param); }
uint8_t y(const EffectContext& c) { return lowNibble(c.cell.param); }

// Slides stop at the tracker's limits, B-3 and C-1.
void slidePeriod(Channel& channel, int32_t amount)
{
    channel.period = std::clamp(channel.period + amount, lowestPeriod, highestPeriod);
    channel.changeFlags |= changeFrequency;
}

// 0: +x and +y semitones of the table, by the tick modulo 3.
void arpeggioTick(const EffectContext& c)
{
    if (c.cell.param == 0)
        return;
    Channel& channel = c.channel;
    const int semitones = c.module.tick % 3 == 1 ? x(c) : c.module.tick % 3 == 2 ? y(c) : 0;
    if (semitones != 0)
        channel.periodDelta = protrackerPeriod(channel.realNote + semitones, c.sample.finetune) -
                              protrackerPeriod(channel.realNote, c.sample.finetune);
    channel.changeFlags |= changeFrequency;
}

// 9: an offset beyond the sample plays its loop, or nothing without one.
void sampleOffsetRow(const EffectContext& c, bool& silence)
{
    Channel& channel = c.channel;
    remember(channel.sampleOffsetMemory, c.cell.param);
    if (!(channel.changeFlags & changeTrigger))
        return;
    const uint32_t offset = static_cast<uint32_t>(channel.sampleOffsetMemory) * 256;
    if (offset < c.sample.length)
        channel.voice->startOffset = static_cast<int32_t>(offset);
    else if (c.sample.loopType != song::loopNone)
        channel.voice->startOffset = static_cast<int32_t>(c.sample.loopStart);
    else
        silence = true;
}

// E5x: the finetune of the sample, in eighths of a semitone, for its notes
// from this row on.
void setFinetune(const EffectContext& c)
{
    if (&c.sample == &song::emptySample)
        return;
    const int nibble = y(c);
    c.sample.finetune = static_cast<int8_t>((nibble >= 8 ? nibble - 16 : nibble) * 16);
    if (c.channel.changeFlags & changeTrigger) {
        c.channel.notePeriod = protrackerPeriod(c.channel.realNote, c.sample.finetune);
        c.channel.period = c.channel.notePeriod;
    }
}

void extendedRow(const EffectContext& c, RowState& row)
{
    Channel& channel = c.channel;
    const uint8_t argument = y(c);
    switch (static_cast<Extended>(x(c))) {
    case Extended::finePortaUp: slidePeriod(channel, -argument * 4); break;
    case Extended::finePortaDown: slidePeriod(channel, argument * 4); break;
    case Extended::vibratoControl: channel.waveControl = (channel.waveControl & 0xF0) | argument; break;
    case Extended::setFinetune: setFinetune(c); break;
    case Extended::patternLoop: patternLoop(channel, c.module, argument, false); break;
    case Extended::tremoloControl: channel.waveControl = (argument << 4) | (channel.waveControl & 0x0F); break;
    case Extended::fineVolumeUp: volumeUp(channel, argument); break;
    case Extended::fineVolumeDown: volumeDown(channel, argument); break;
    case Extended::noteCut:
        if (argument == 0)
            volumeDown(channel, channel.volume);
        break;
    case Extended::noteDelay:
        // The row's note waits for its tick; what was sounding goes on.
        channel.changeFlags &= ~changeTrigger;
        channel.period = row.before.period;
        break;
    case Extended::patternDelay: patternDelay(c.module, argument); break;
    default: break;  // E0 (filter), E3 (glissando), E9 (ticks only), EF
    }
}

void rowEffect(const EffectContext& c, RowState& row, bool& silence)
{
    Channel& channel = c.channel;
    const uint8_t param = c.cell.param;
    switch (static_cast<Effect>(c.cell.effect)) {
    // No memory: the row's parameter is what the later ticks use.
    case Effect::portaUp: channel.portaUpMemory = param; break;
    case Effect::portaDown: channel.portaDownMemory = param; break;
    case Effect::tonePorta:
        remember(channel.portaSpeed, param);
        channel.portaTarget = channel.notePeriod;
        channel.changeFlags &= ~changeTrigger;
        break;
    case Effect::vibrato:
        remember(channel.vibratoSpeed, x(c));
        remember(channel.vibratoDepth, y(c));
        break;
    case Effect::tonePortaVolumeSlide:
        channel.portaTarget = channel.notePeriod;
        channel.changeFlags &= ~changeTrigger;
        channel.volumeSlideMemory = param;
        break;
    case Effect::vibratoVolumeSlide: channel.volumeSlideMemory = param; break;
    case Effect::tremolo:
        remember(channel.tremoloSpeed, x(c));
        remember(channel.tremoloDepth, y(c));
        break;
    case Effect::setPanning:
        channel.panning = param;
        channel.changeFlags |= changePanning;
        break;
    case Effect::sampleOffset: sampleOffsetRow(c, silence); break;
    case Effect::volumeSlide: channel.volumeSlideMemory = param; break;
    case Effect::positionJump: positionJumpRow(c, row); break;
    case Effect::setVolume:
        channel.volume = std::min<int32_t>(param, maxVolume);
        channel.changeFlags |= changeVolume;
        break;
    case Effect::patternBreak: patternBreakRow(c, row); break;
    case Effect::extended: extendedRow(c, row); break;
    case Effect::setSpeed: setSpeedRow(c); break;
    default: break;  // arpeggio: later ticks only
    }
}

void extendedTick(const EffectContext& c)
{
    Channel& channel = c.channel;
    const uint8_t argument = y(c);
    const int32_t tick = c.module.tick;
    switch (static_cast<Extended>(x(c))) {
    case Extended::retrigger:
        if (argument != 0 && tick % argument == 0)
            channel.changeFlags |= changeFrequency | changeVolume | changeTrigger;
        break;
    case Extended::noteCut:
        if (tick == argument)
            volumeDown(channel, channel.volume);
        break;
    case Extended::noteDelay:
        if (tick == argument && c.cell.note >= 1 && c.cell.note <= highestNote) {
            channel.period = channel.notePeriod;
            if (c.cell.instrument != 0)
                channel.volume = c.sample.volume;
            channel.changeFlags |= changeFrequency | changeVolume | changeTrigger;
        }
        break;
    default: break;
    }
}

void tickEffect(const EffectContext& c)
{
    Channel& channel = c.channel;
    switch (static_cast<Effect>(c.cell.effect)) {
    case Effect::arpeggio: arpeggioTick(c); break;
    case Effect::portaUp: slidePeriod(channel, -channel.portaUpMemory * 4); break;
    case Effect::portaDown: slidePeriod(channel, channel.portaDownMemory * 4); break;
    case Effect::tonePorta: tonePortaTick(channel); break;
    case Effect::vibrato: vibratoTick(channel); break;
    case Effect::tonePortaVolumeSlide:
        tonePortaTick(channel);
        volumeSlide(channel);
        break;
    case Effect::vibratoVolumeSlide:
        vibratoTick(channel);
        volumeSlide(channel);
        break;
    case Effect::tremolo: tremolo(channel); break;
    case Effect::volumeSlide: volumeSlide(channel); break;
    case Effect::extended: extendedTick(c); break;
    default: break;
    }
}

constexpr int32_t fullEnvelope = 64;
constexpr int32_t centredEnvelope = 32;
constexpr int32_t noFadeout = 65536;

// Bits of waveControl that keep a phase running across notes.
constexpr uint8_t vibratoNoRestart = 0x04;
constexpr uint8_t tremoloNoRestart = 0x40;

void processChannel(mix::Player& player, Channel& channel, const song::NoteCell& cell, RowState& row)
{
    song::Module& module = *player.module;
    const auto effect = static_cast<Effect>(cell.effect);
    const bool portamento = effect == Effect::tonePorta || effect == Effect::tonePortaVolumeSlide;
    const bool hasNote = cell.note >= 1 && cell.note <= highestNote;

    if (cell.instrument != 0)
        channel.instrumentIndex = static_cast<uint8_t>(cell.instrument - 1);
    const Sound sound = chooseSound(module, channel);

    row.before = {channel.period, channel.volume, channel.panning};
    // No envelopes and no fade-out: their factors in the voice's volume and
    // panning stay neutral.
    channel.volumeEnvelopeValue = fullEnvelope;
    channel.panningEnvelopeValue = centredEnvelope;
    channel.fadeoutVolume = noFadeout;
    channel.volumeDelta = 0;
    channel.periodDelta = 0;
    // Every row refreshes pitch, volume and panning (the channel's own pan
    // reaches its voice without an instrument to set it).
    channel.changeFlags = changeFrequency | changeVolume | changePanning;
    channel.lastEffect = cell.effect;

    // An instrument number sets the volume, with or without a note.
    if (cell.instrument != 0)
        channel.volume = sound.sample.volume;
    if (hasNote) {
        channel.realNote = static_cast<uint8_t>(cell.note - 1);
        channel.notePeriod = protrackerPeriod(channel.realNote, sound.sample.finetune);
        if (!portamento) {
            channel.period = channel.notePeriod;
            channel.changeFlags |= changeTrigger;
            if (!(channel.waveControl & vibratoNoRestart))
                channel.vibratoPosition = 0;
            if (!(channel.waveControl & tremoloNoRestart))
                channel.tremoloPosition = 0;
        }
    }

    bool silence = false;
    rowEffect({player, module, channel, cell, sound.instrument, sound.sample}, row, silence);
    mix::updateVoice(player, channel, silence ? song::emptySample : sound.sample);
}

void processModRow(mix::Player& player)
{
    song::Module& module = *player.module;
    module.nextOrder = -1;
    module.nextRow = -1;
    const song::NoteCell* cells = currentRowCells(module);
    if (!cells)
        return;
    RowState row{};
    const int count = playingChannels(module);
    for (int i = 0; i < count; ++i)
        processChannel(player, player.channels[i], cells[i], row);
}

void processModTick(mix::Player& player)
{
    song::Module& module = *player.module;
    const song::NoteCell* cells = currentRowCells(module);
    if (!cells)
        return;
    const int count = playingChannels(module);
    for (int i = 0; i < count; ++i) {
        Channel& channel = player.channels[i];
        const Sound sound = chooseSound(module, channel);
        channel.volumeDelta = 0;
        channel.periodDelta = 0;
        channel.changeFlags = 0;
        tickEffect({player, module, channel, cells[i], sound.instrument, sound.sample});
        mix::updateVoice(player, channel, sound.sample);
    }
}

}  // namespace

const FormatRules modRules{processModRow, processModTick};

}  // namespace qz5m::seq

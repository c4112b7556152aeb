// The row-tick and the later-tick part of each effect, side by side.
#include "sequencer/effects.h"

#include <algorithm>

#include "mixer/voice.h"
#include "sequencer/envelope.h"
#include "sequencer/modulators.h"
#include "sequencer/pitch.h"
#include "sequencer/sequencer.h"

namespace qz5m::seq {

namespace {

uint8_t x(const EffectContext& c) { return highNibble(c.cell.param); }
uint8_t y(const EffectContext& c) { return lowNibble(c.cell.param); }

// Porta up stops here; porta down has no ceiling.
constexpr int32_t highestPitchPeriod = 56;
constexpr int32_t linearPeriodsPerSemitone = 64;
constexpr int maxBreakRow = 63;
constexpr uint8_t firstTempo = 32;  // effect 15 below this sets the speed
constexpr int32_t maxGlobalVolume = 64;
constexpr int32_t maxPanning = 255;

enum ExtraFineDirection : uint8_t { extraFineUp = 1, extraFineDown = 2 };

// 0: the base note, then +x, then +y semitones, by the tick modulo 3; the
// offset raises the pitch in both frequency modes.
void arpeggioTick(const EffectContext& c)
{
    if (c.cell.param == 0)
        return;
    Channel& channel = c.channel;
    int semitones = 0;
    switch (c.module.tick % 3) {
    case 1: semitones = x(c); break;
    case 2: semitones = y(c); break;
    }
    if (semitones != 0) {
        if (c.module.flags & song::linearFrequencies)
            channel.periodDelta = semitones * linearPeriodsPerSemitone;
        else
            channel.periodDelta = amigaPeriod(channel.realNote + semitones, c.sample.finetune) -
                                  amigaPeriod(channel.realNote, c.sample.finetune);
    }
    channel.changeFlags |= changeFrequency;
}

// 1 and 2.
void portaUpTick(Channel& channel)
{
    channel.period = std::max(wrappingAdd(channel.period, -channel.portaUpMemory * 4), highestPitchPeriod);
    channel.periodDelta = 0;
    channel.changeFlags |= changeFrequency;
}

void portaDownTick(Channel& channel)
{
    channel.period = wrappingAdd(channel.period, channel.portaDownMemory * 4);
    channel.periodDelta = 0;
    channel.changeFlags |= changeFrequency;
}

// 3 and 5: glide to the cell's note instead of starting it. The frequency
// bit returns through the auto-vibrato.
void tonePortaRow(Channel& channel)
{
    channel.portaTarget = channel.notePeriod;
    channel.changeFlags &= ~(changeFrequency | changeTrigger);
}

// 4 and 6: no phase advance on the row tick.
void vibratoRow(const EffectContext& c)
{
    remember(c.channel.vibratoSpeed, x(c));
    remember(c.channel.vibratoDepth, y(c));
    vibrato(c.channel);
}

// 7: the tremolo runs on the later ticks only.
void tremoloRow(const EffectContext& c)
{
    remember(c.channel.tremoloSpeed, x(c));
    remember(c.channel.tremoloDepth, y(c));
}

// 9: an offset at or beyond the loop end does not start the note; the
// voice's current sample restarts from frame 0 instead.
void sampleOffsetRow(const EffectContext& c)
{
    Channel& channel = c.channel;
    remember(channel.sampleOffsetMemory, c.cell.param);
    const uint32_t offset = static_cast<uint32_t>(channel.sampleOffsetMemory) * 256;
    const uint32_t loopEnd = c.sample.loopStart + c.sample.loopLength;
    if (offset < loopEnd) {
        channel.voice->startOffset = static_cast<int32_t>(offset);
    } else {
        channel.changeFlags &= ~changeTrigger;
        channel.changeFlags |= changeRewind;
    }
}

// 16 and 17: a global-volume change reaches each voice at its channel's next
// volume refresh.
void setGlobalVolumeRow(const EffectContext& c)
{
    c.module.globalVolume = std::min<int32_t>(c.cell.param, maxGlobalVolume);
    c.channel.changeFlags |= changeVolume;
}

void globalVolumeSlideTick(song::Module& module)
{
    const uint8_t memory = module.globalVolumeSlide;
    if (highNibble(memory) != 0)
        module.globalVolume = std::min(module.globalVolume + highNibble(memory), maxGlobalVolume);
    else if (lowNibble(memory) != 0)
        module.globalVolume = std::max(module.globalVolume - lowNibble(memory), 0);
}

// 25: clamps, unlike the volume column's panning slides; panning may already
// be outside 0..255 from those, so the arithmetic is wide.
void panningSlideRow(const EffectContext& c)
{
    if (c.cell.param == 0)
        return;
    c.channel.panningSlideMemory = c.cell.param;
    c.channel.changeFlags |= changePanning;
}

void panningSlideTick(Channel& channel)
{
    const uint8_t memory = channel.panningSlideMemory;
    const int64_t panning = channel.panning;
    if (highNibble(memory) != 0)
        channel.panning = static_cast<int32_t>(std::min<int64_t>(panning + highNibble(memory), maxPanning));
    else if (lowNibble(memory) != 0)
        channel.panning = static_cast<int32_t>(std::max<int64_t>(panning - lowNibble(memory), 0));
    channel.changeFlags |= changePanning;
}

// 27.
void retriggerRow(const EffectContext& c)
{
    if (c.cell.param == 0)
        return;
    c.channel.retrigVolumeChange = x(c);
    c.channel.retrigInterval = y(c);
}

int32_t retriggerVolume(uint8_t action, int32_t volume)
{
    switch (action) {
    case 1: case 2: case 3: case 4: case 5:
        return volume - (1 << (action - 1));
    case 6:
        return 2 * volume / 3;
    case 7:
        return volume >> 1;
    case 9: case 10: case 11: case 12: case 13:
        return volume + (1 << (action - 9));
    case 14:
        return 3 * volume / 2;
    case 15:
        return 2 * volume;
    default:
        return volume;  // 8: restart with the volume unchanged
    }
}

void retriggerTick(const EffectContext& c)
{
    Channel& channel = c.channel;
    if (channel.retrigInterval == 0 || c.module.tick % channel.retrigInterval != 0)
        return;
    if (channel.retrigVolumeChange != 0) {
        channel.volume = std::clamp(retriggerVolume(channel.retrigVolumeChange, channel.volume), 0, maxVolume);
        channel.changeFlags |= changeVolume;
    }
    channel.changeFlags |= changeTrigger;
}

// 29: one tremor step on every tick, the row tick included.
void tremorRow(const EffectContext& c)
{
    if (c.cell.param != 0) {
        c.channel.tremorOnTicks = x(c) + 1;
        c.channel.tremorOffTicks = y(c) + 1;
    }
    tremor(c.channel);
}

// 33: period steps of 1 instead of 4.
void extraFinePortaRow(const EffectContext& c)
{
    Channel& channel = c.channel;
    switch (x(c)) {
    case extraFineUp:
        remember(channel.extraFinePortaUpMemory, y(c));
        channel.period = wrappingAdd(channel.period, -channel.extraFinePortaUpMemory);
        break;
    case extraFineDown:
        remember(channel.extraFinePortaDownMemory, y(c));
        channel.period = wrappingAdd(channel.period, channel.extraFinePortaDownMemory);
        break;
    }
}

}  // namespace

// Effects 5, 6 and 10 share one memory.
void volumeSlide(Channel& channel)
{
    const uint8_t memory = channel.volumeSlideMemory;
    if (highNibble(memory) != 0)
        volumeUp(channel, highNibble(memory));
    else
        volumeDown(channel, lowNibble(memory));
}

void tonePortaTick(Channel& channel)
{
    channel.periodDelta = 0;
    tonePortamento(channel);
}

void vibratoTick(Channel& channel)
{
    vibrato(channel);
    advanceVibrato(channel);
}

// 11 and 13: a break after a jump in an earlier channel keeps the jump's
// order entry; a jump after a break overrides it.
void positionJumpRow(const EffectContext& c, RowState& row)
{
    song::Module& module = c.module;
    module.nextRow = 0;
    module.nextOrder = c.cell.param >= module.songLength ? 0 : c.cell.param;
    module.nextPatternRow = 0;
    row.positionJumped = true;
}

void patternBreakRow(const EffectContext& c, const RowState& row)
{
    song::Module& module = c.module;
    const int target = x(c) * 10 + y(c);  // the nibbles need not be decimal digits
    module.nextRow = target > maxBreakRow ? 0 : target;
    module.nextPatternRow = 0;
    if (!row.positionJumped)
        module.nextOrder = module.order + 1;
    if (module.nextOrder >= module.songLength)
        module.nextOrder = 0;
}

// 15. Speed 0 is left alone: the song keeps its speed, as other players
// keep it.
void setSpeedRow(const EffectContext& c)
{
    if (c.cell.param == 0)
        return;
    if (c.cell.param < firstTempo)
        c.module.speed = c.cell.param;
    else
        setBpm(c.player, c.cell.param);
}

void volumeUp(Channel& channel, int32_t amount)
{
    channel.volume = std::min(channel.volume + amount, maxVolume);
    channel.changeFlags |= changeVolume;
}

void volumeDown(Channel& channel, int32_t amount)
{
    channel.volume = std::max(channel.volume - amount, 0);
    channel.changeFlags |= changeVolume;
}

void rowEffect(const EffectContext& c, RowState& row)
{
    Channel& channel = c.channel;
    const uint8_t param = c.cell.param;
    switch (static_cast<Effect>(c.cell.effect)) {
    case Effect::portaUp: remember(channel.portaUpMemory, param); break;
    case Effect::portaDown: remember(channel.portaDownMemory, param); break;
    case Effect::tonePorta:
        remember(channel.portaSpeed, param);
        tonePortaRow(channel);
        break;
    case Effect::vibrato: vibratoRow(c); break;
    case Effect::tonePortaVolumeSlide:
        tonePortaRow(channel);
        remember(channel.volumeSlideMemory, param);
        break;
    case Effect::vibratoVolumeSlide:
        remember(channel.volumeSlideMemory, param);
        vibrato(channel);
        break;
    case Effect::tremolo: tremoloRow(c); break;
    case Effect::setPanning:
        channel.panning = param;
        channel.changeFlags |= changePanning;
        break;
    case Effect::sampleOffset: sampleOffsetRow(c); break;
    case Effect::volumeSlide: remember(channel.volumeSlideMemory, param); break;
    case Effect::positionJump: positionJumpRow(c, row); break;
    case Effect::setVolume:
        channel.volume = param;  // not clamped: up to 255
        channel.changeFlags |= changeVolume;
        break;
    case Effect::patternBreak: patternBreakRow(c, row); break;
    case Effect::extended: extendedRowEffect(c, row); break;
    case Effect::setSpeed: setSpeedRow(c); break;
    case Effect::setGlobalVolume: setGlobalVolumeRow(c); break;
    case Effect::globalVolumeSlide: remember(c.module.globalVolumeSlide, param); break;
    case Effect::setEnvelopePosition: setVolumeEnvelopePosition(channel, c.instrument, param); break;
    case Effect::panningSlide: panningSlideRow(c); break;
    case Effect::retrigger: retriggerRow(c); break;
    case Effect::tremor: tremorRow(c); break;
    case Effect::extraFinePorta: extraFinePortaRow(c); break;
    default: break;  // arpeggio, key off (already applied) and unused numbers
    }
}

void tickEffect(const EffectContext& c)
{
    Channel& channel = c.channel;
    switch (static_cast<Effect>(c.cell.effect)) {
    case Effect::arpeggio: arpeggioTick(c); break;
    case Effect::portaUp: portaUpTick(channel); break;
    case Effect::portaDown: portaDownTick(channel); break;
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
    case Effect::extended: extendedTickEffect(c); break;
    case Effect::globalVolumeSlide: globalVolumeSlideTick(c.module); break;
    case Effect::panningSlide: panningSlideTick(channel); break;
    case Effect::retrigger: retriggerTick(c); break;
    case Effect::tremor: tremor(channel); break;
    default: break;  // the rest act on the row tick only
    }
}

}  // namespace qz5m::seq

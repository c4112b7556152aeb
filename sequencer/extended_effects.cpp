// Effect 14: the sub-command is the high nibble of the parameter, its
// argument the low nibble.
#include "sequencer/effects.h"
#include "sequencer/pitch.h"

namespace qz5m::seq {

namespace {

constexpr uint8_t vibratoControlBits = 0x0F;
constexpr uint8_t tremoloControlBits = 0xF0;
// A note delay holds back everything but the rewind bit.
constexpr uint8_t heldBackFlags = changeFrequency | changeVolume | changePanning | changeTrigger;

// 1 and 2.
void finePorta(Channel& channel, uint8_t& memory, uint8_t argument, int direction)
{
    remember(memory, argument);
    channel.period = wrappingAdd(channel.period, direction * memory * 4);
}

// 5: changes the sample record for the rest of the playback; the period of
// the note already playing stays. The shared placeholder is never written.
void setFinetune(song::Sample& sample, uint8_t argument)
{
    if (&sample != &song::emptySample)
        sample.finetune = static_cast<int8_t>(argument);
}

// 10 and 11 share one memory.
void fineVolume(Channel& channel, uint8_t argument, void (*slide)(Channel&, int32_t))
{
    remember(channel.fineVolumeSlideMemory, argument);
    slide(channel, channel.fineVolumeSlideMemory);
}

// 13, row tick: the note, instrument and envelope steps stay done, but the
// voice hears nothing of the row until the delay's tick.
void noteDelayRow(Channel& channel, const RowState& row)
{
    channel.changeFlags &= ~heldBackFlags;
    channel.volume = row.before.volume;
    channel.period = row.before.period;
    channel.panning = row.before.panning;
}

// 13, later ticks: a delayed note always gets the full reset, with or
// without an instrument number in its cell.
void noteDelayTick(const EffectContext& c, uint8_t delay)
{
    Channel& channel = c.channel;
    if (c.module.tick != delay) {
        channel.changeFlags &= ~heldBackFlags;
        return;
    }
    resetChannel(channel, c.sample);
    channel.period = channel.notePeriod;
    channel.changeFlags |= changeFrequency;
    if (c.cell.volume != 0)
        volumeColumn(channel, c.cell.volume);
    channel.changeFlags |= changeTrigger;
}

}  // namespace

// 6: with count y the rows play y + 1 times; only the row moves. In XM the
// loop's start stays the row where the next pattern starts, unless a jump
// or a break comes first.
void patternLoop(Channel& channel, song::Module& module, uint8_t argument, bool carry)
{
    if (argument == 0) {
        channel.patternLoopRow = module.row;
        return;
    }
    if (channel.patternLoopCount == 0)
        channel.patternLoopCount = argument;
    else
        --channel.patternLoopCount;
    if (channel.patternLoopCount != 0) {
        module.nextRow = channel.patternLoopRow;
        if (carry)
            module.nextPatternRow = channel.patternLoopRow;
    }
}

void patternDelay(song::Module& module, uint8_t argument) { module.patternDelayTicks = argument * module.speed; }

void extendedRowEffect(const EffectContext& c, RowState& row)
{
    Channel& channel = c.channel;
    const uint8_t argument = lowNibble(c.cell.param);
    switch (static_cast<Extended>(highNibble(c.cell.param))) {
    case Extended::finePortaUp: finePorta(channel, channel.finePortaUpMemory, argument, -1); break;
    case Extended::finePortaDown: finePorta(channel, channel.finePortaDownMemory, argument, 1); break;
    case Extended::vibratoControl:
        channel.waveControl = (channel.waveControl & tremoloControlBits) | argument;
        break;
    case Extended::setFinetune: setFinetune(c.sample, argument); break;
    case Extended::patternLoop: patternLoop(channel, c.module, argument, true); break;
    case Extended::tremoloControl:
        channel.waveControl = (argument << 4) | (channel.waveControl & vibratoControlBits);
        break;
    case Extended::setPanning:
        channel.panning = argument * 16;
        channel.changeFlags |= changePanning;
        break;
    case Extended::fineVolumeUp: fineVolume(channel, argument, volumeUp); break;
    case Extended::fineVolumeDown: fineVolume(channel, argument, volumeDown); break;
    case Extended::noteDelay: noteDelayRow(channel, row); break;
    case Extended::patternDelay: patternDelay(c.module, argument); break;
    default: break;  // retrigger and note cut count later ticks only
    }
}

void extendedTickEffect(const EffectContext& c)
{
    Channel& channel = c.channel;
    const uint8_t argument = lowNibble(c.cell.param);
    const int32_t tick = c.module.tick;
    switch (static_cast<Extended>(highNibble(c.cell.param))) {
    case Extended::retrigger:
        if (argument != 0 && tick % argument == 0)
            channel.changeFlags |= changeFrequency | changeVolume | changeTrigger;
        break;
    case Extended::noteCut:
        if (tick == argument) {
            channel.volume = 0;
            channel.changeFlags |= changeVolume;
        }
        break;
    case Extended::noteDelay: noteDelayTick(c, argument); break;
    default: break;
    }
}

}  // namespace qz5m::seq

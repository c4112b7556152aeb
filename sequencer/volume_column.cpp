// The volume column: a volume, or a command in the high nibble with its
// argument in the low one.
#include "sequencer/effects.h"
#include "sequencer/modulators.h"
#include "sequencer/pitch.h"

namespace qz5m::seq {

namespace {

// 0x10..0x50 set the volume; from 0x60 on the high nibble is a command.
constexpr uint8_t setVolumeFirst = 0x10;
constexpr uint8_t setVolumeLast = 0x50;
constexpr uint8_t firstCommand = 0x60;

enum VolumeCommand : uint8_t {
    slideDown = 0x6,
    slideUp = 0x7,
    fineSlideDown = 0x8,
    fineSlideUp = 0x9,
    vibratoSpeed = 0xA,
    vibratoDepth = 0xB,
    setPanning = 0xC,
    panningSlideLeft = 0xD,
    panningSlideRight = 0xE,
    tonePorta = 0xF,
};

// The column's panning slides do not clamp; the voice update clamps what it
// uses.
void panningBy(Channel& channel, int32_t amount)
{
    channel.panning = wrappingAdd(channel.panning, amount);
    channel.changeFlags |= changePanning;
}

// The volume and panning slides act alike on the row tick and on every
// later tick.
bool slideCommand(Channel& channel, uint8_t kind, uint8_t y)
{
    switch (kind) {
    case slideDown: volumeDown(channel, y); return true;
    case slideUp: volumeUp(channel, y); return true;
    case panningSlideLeft: panningBy(channel, -y); return true;
    case panningSlideRight: panningBy(channel, y); return true;
    default: return false;
    }
}

}  // namespace

void volumeColumn(Channel& channel, uint8_t command)
{
    if (command >= setVolumeFirst && command <= setVolumeLast) {
        channel.volume = command - setVolumeFirst;
        channel.changeFlags |= changeVolume;
        return;
    }
    const uint8_t y = lowNibble(command);
    if (command < firstCommand || slideCommand(channel, highNibble(command), y))
        return;
    switch (highNibble(command)) {
    case fineSlideDown:
        volumeDown(channel, y);
        break;
    case fineSlideUp:
        volumeUp(channel, y);
        break;
    case vibratoSpeed:
        channel.vibratoSpeed = y;
        break;
    case vibratoDepth:
        channel.vibratoDepth = y;
        break;
    case setPanning:
        channel.panning = y * 16;
        channel.changeFlags |= changePanning;
        break;
    case tonePorta:
        // Glide to the cell's note (or back to the last one) without
        // restarting the sample.
        if (y != 0)
            channel.portaSpeed = y * 16;
        channel.portaTarget = channel.notePeriod;
        channel.changeFlags &= ~changeTrigger;
        break;
    }
}

// The fine slides, the vibrato speed and the panning position act only on
// the row tick.
void volumeColumnTick(Channel& channel, uint8_t command)
{
    const uint8_t y = lowNibble(command);
    if (slideCommand(channel, highNibble(command), y))
        return;
    switch (highNibble(command)) {
    case vibratoDepth:
        channel.vibratoDepth = y;
        vibrato(channel);
        advanceVibrato(channel);
        break;
    case tonePorta:
        tonePortamento(channel);
        break;
    }
}

}  // namespace qz5m::seq

// The effect column and the volume column: their numbering, and the row-tick
// and later-tick part of each command.
#pragma once

#include <cstdint>

#include "mixer/player.h"
#include "module/song.h"
#include "sequencer/channel.h"

namespace qz5m::seq {

// NoteCell::effect, numbered as songs store them.
enum class Effect : uint8_t {
    arpeggio = 0,
    portaUp = 1,
    portaDown = 2,
    tonePorta = 3,
    vibrato = 4,
    tonePortaVolumeSlide = 5,
    vibratoVolumeSlide = 6,
    tremolo = 7,
    setPanning = 8,
    sampleOffset = 9,
    volumeSlide = 10,
    positionJump = 11,
    setVolume = 12,
    patternBreak = 13,
    extended = 14,  // sub-command in the high nibble of the parameter
    setSpeed = 15,  // speed below 32, tempo from 32 on
    setGlobalVolume = 16,
    globalVolumeSlide = 17,
    keyOff = 20,
    setEnvelopePosition = 21,
    panningSlide = 25,
    retrigger = 27,
    tremor = 29,
    extraFinePorta = 33,  // high nibble 1 up, 2 down
};

// Sub-commands of Effect::extended.
enum class Extended : uint8_t {
    finePortaUp = 1,
    finePortaDown = 2,
    vibratoControl = 4,
    setFinetune = 5,
    patternLoop = 6,
    tremoloControl = 7,
    setPanning = 8,
    retrigger = 9,
    fineVolumeUp = 10,
    fineVolumeDown = 11,
    noteCut = 12,
    noteDelay = 13,
    patternDelay = 14,
};

// Everything an effect works on for one channel on one tick.
struct EffectContext {
    mix::Player& player;
    song::Module& module;  // the player's
    Channel& channel;
    const song::NoteCell& cell;
    const song::Instrument& instrument;
    song::Sample& sample;  // the sample chosen for the tick (never null)
};

// What a row step keeps while its channels are processed in order.
struct RowState {
    bool positionJumped;  // set by a position jump, read by a later break
    // The current channel's period, volume and panning before its cell was
    // applied; a note delay takes them back.
    struct {
        int32_t period;
        int32_t volume;
        int32_t panning;
    } before;
};

void rowEffect(const EffectContext& context, RowState& row);
void tickEffect(const EffectContext& context);

void extendedRowEffect(const EffectContext& context, RowState& row);
void extendedTickEffect(const EffectContext& context);

// The volume-column byte on the row tick (never called with 0) and on the
// later ticks.
void volumeColumn(Channel& channel, uint8_t command);
void volumeColumnTick(Channel& channel, uint8_t command);

// Volume steps that keep a volume within 0..64 on their own side only, so a
// volume above 64 (effect 12) steps down from where it is.
void volumeUp(Channel& channel, int32_t amount);
void volumeDown(Channel& channel, int32_t amount);

// Pieces that mean the same in several formats, for their effect tables.
// Volume slide by volumeSlideMemory: up by its high nibble when set, else
// down by its low one.
void volumeSlide(Channel& channel);
// Position jump (to order param, row 0) and pattern break (to row x * 10 + y
// of the next order entry, or of the jump's).
void positionJumpRow(const EffectContext& context, RowState& row);
void patternBreakRow(const EffectContext& context, const RowState& row);
// Speed below 32, tempo from 32 on; 0 keeps the speed.
void setSpeedRow(const EffectContext& context);
// Tone portamento and vibrato on a later tick (the vibrato's phase moves on).
void tonePortaTick(Channel& channel);
void vibratoTick(Channel& channel);
// Pattern loop: E60 marks the row, E6y plays the rows y more times; with
// carry, the mark is also where the next pattern starts (XM's own rule).
void patternLoop(Channel& channel, song::Module& module, uint8_t argument, bool carry);
// Pattern delay: the row lasts y more times its speed in ticks.
void patternDelay(song::Module& module, uint8_t argument);

// A zero parameter repeats the effect's memory.
template <typename Memory>
void remember(Memory& memory, uint8_t parameter)
{
    if (parameter != 0)
        memory = parameter;
}

constexpr uint8_t highNibble(uint8_t value) { return value >> 4; }
constexpr uint8_t lowNibble(uint8_t value) { return value & 0x0F; }

}  // namespace qz5m::seq

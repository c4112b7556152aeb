// Per-channel operations that move pitch or volume over time: tone
// portamento, the effect-column vibrato and tremolo, the instrument's
// auto-vibrato and the tremor gate.
#pragma once

#include <cstdint>

#include "module/song.h"
#include "sequencer/channel.h"

namespace qz5m::seq {

// Moves period toward portaTarget by portaSpeed x 4.
void tonePortamento(Channel& channel);

// Replaces periodDelta with the vibrato offset of the current phase; the
// callers advance the phase afterwards (not on the row tick).
void vibrato(Channel& channel);
void advanceVibrato(Channel& channel);

// Replaces volumeDelta with the tremolo offset, then advances the phase.
void tremolo(Channel& channel);

// Adds the instrument's auto-vibrato to periodDelta; runs on every tick.
void autoVibrato(Channel& channel, const song::Instrument& instrument);

// One tick of the tremor gate: silent once the on-ticks are used up.
void tremor(Channel& channel);

// Waveform of the effect-column vibrato and tremolo, 0..255, for a phase of
// 64 steps per cycle (negative phases are the first half).
enum class Waveform : uint8_t { sine, ramp, square };
int32_t waveformValue(Waveform waveform, int phase);

}  // namespace qz5m::seq

// Notes to periods in both frequency modes, and the channel reset that a new
// instrument number performs.
#pragma once

#include <cstdint>

#include "module/song.h"
#include "sequencer/channel.h"

namespace qz5m::seq {

// Period of a 0-based semitone in the Amiga table, shifted by a signed
// finetune (-128..127, 128 steps per semitone). The note is not wrapped: the
// arpeggio asks for notes above 255.
int32_t amigaPeriod(int note, int finetune);

// Period of a 0-based semitone in a MOD's table (module/mod_format.h),
// shifted by a finetune in 1/128 semitones (the sample's eighths times
// 16), in the engine's units: four times the tracker's whole periods.
int32_t protrackerPeriod(int note, int finetune);

// A cell note (1..96) played with the sample chosen for the row: sets
// realNote and notePeriod in the module's frequency mode.
void setNotePeriod(Channel& channel, uint8_t cellNote, const song::Sample& sample, const song::Module& module);

// A new instrument number: default volume and panning of the sample, both
// envelopes, fade-out, auto-vibrato and tremor from the start.
void resetChannel(Channel& channel, const song::Sample& sample);

// Slides may push period or panning without bound; they wrap as 32-bit
// registers instead of overflowing.
constexpr int32_t wrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace qz5m::seq

// The voice mixer: adds the 64 voices into a run of stereo float frames,
// resampling each by linear interpolation at its 32.32 position, gliding its
// gains toward their targets, and following forward and ping-pong loops.
#pragma once

#include <cstdint>

#include "mixer/output_settings.h"

namespace qz5m::mix {

// Gains move to a new target over this many output frames.
constexpr int32_t rampLengthFor(int32_t rate) { return rate * 128 / 44100; }

// The ramp length in use; start of playback sets it from the mix rate. It
// starts out at the value of the fixed settings.
void setRampLength(int32_t frames);
int32_t rampLength();

// Adds every sounding voice into frames stereo frames at output (left, right,
// in 16-bit sample units). Nothing happens for frames <= 0. Runs on one thread
// at a time; voices change only between calls.
void mix(float* output, int32_t frames);

struct Voice;

// mix on count voices of any table, in table order.
void mixVoices(Voice* table, int32_t count, float* output, int32_t frames);

// What mixing frames frames does to the voices of a table (positions, loops,
// gains, ramps, voices falling idle), without any sound: exactly the
// registers mixVoices would leave, at a fraction of the cost.
void advanceVoices(Voice* table, int32_t count, int32_t frames);

}  // namespace qz5m::mix

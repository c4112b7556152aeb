// The voice mixer: adds the 64 voices into a run of stereo float frames,
// resampling each by linear interpolation at its 32.32 position, gliding its
// gains toward their targets, and following forward and ping-pong loops.
#pragma once

#include <cstdint>

#include "mixer/output_settings.h"

namespace qz5m::mix {

// Gains move to a new target over this many output frames.
constexpr int32_t rampLengthFor(int32_t rate) { return rate * 128 / 44100; }

// A ramp's length in frames (at least 1) and its inverse in single precision.
struct Ramp {
    int32_t length;
    float inverse;
};

constexpr Ramp rampFor(int32_t rate)
{
    const int32_t length = rampLengthFor(rate) > 0 ? rampLengthFor(rate) : 1;
    return {length, 1.0f / static_cast<float>(length)};
}

struct Player;
struct Voice;

// Adds every sounding voice of the player on a channel not muted into frames
// stereo frames at output (left, right, in 16-bit sample units). Nothing
// happens for frames <= 0. Voices change only between calls.
void mix(Player& player, float* output, int32_t frames);

// mix on count voices of any table, in table order, with the given ramps.
void mixVoices(const Ramp& ramp, Voice* table, int32_t count, float* output, int32_t frames);

// What mixing frames frames does to the voices of a table (positions, loops,
// gains, ramps, voices falling idle), without any sound: exactly the
// registers mixVoices would leave, at a fraction of the cost.
void advanceVoices(const Ramp& ramp, Voice* table, int32_t count, int32_t frames);

}  // namespace qz5m::mix

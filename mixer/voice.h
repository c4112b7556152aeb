// Mixer voices: a sample, a 32.32 play position and step, and two output
// gains that glide toward their targets.
#pragma once

#include <cstdint>

#include "module/song.h"

namespace qz5m::mix {

inline constexpr int voiceCount = 64;
inline constexpr int32_t directionForward = 1;
inline constexpr int32_t directionBackward = 2;

struct Voice {
    int32_t index;             // own slot in the voice table
    int32_t volume;            // 0..127
    int32_t panning;           // 0..255
    int32_t startOffset;       // frame for the next trigger; compared unsigned
    song::Sample* sample;      // null: idle
    int32_t leftTarget;
    int32_t rightTarget;
    int32_t position;          // 32.32 play position: integer part ...
    uint32_t positionFraction; // ... and fraction
    uint32_t stepFraction;     // 32.32 advance per output frame
    int32_t step;
    int32_t direction;         // directionForward or directionBackward
    int32_t leftTargetSeen;
    int32_t rightTargetSeen;
    uint32_t leftGain;         // 24.8 fixed point
    uint32_t rightGain;
    float leftRampStep;        // per frame, 1.0 = gain 255
    float rightRampStep;
    int32_t rampFramesLeft;
};

struct Player;

// All of a player's voices idle, each knowing its slot, with step 1.
// Channel i drives voice i and its twin i + 32.
void resetVoices(Player& player);

constexpr int twinOf(int index) { return index < 32 ? index + 32 : index - 32; }

}  // namespace qz5m::mix

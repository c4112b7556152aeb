// The output's buffers: the looping 16-bit ring the device plays, its float
// counterpart the mixer adds into, the sizes both derive from the fixed
// settings, and the conversion from one to the other.
#pragma once

#include <cstdint>

#include "mixer/output_settings.h"
#include "mixer/voice_mixer.h"

namespace qz5m::mix {

inline constexpr int32_t outputChannels = 2;
inline constexpr int32_t bytesPerFrame = 4;  // 16-bit left, 16-bit right

struct OutputGeometry {
    int32_t blockFrames;      // 20 ms rounded up to whole groups of 4 frames
    int32_t ringFrames;       // twice the buffer length, in whole blocks
    int32_t blocks;
    int32_t rampLength;
    float inverseRampLength;
    int32_t rate;             // output frames per second

    constexpr Ramp ramp() const { return {rampLength, inverseRampLength}; }
};

// For rates from 8,000 to 192,000 frames per second (outside that range the
// block or the ramp would be too short to mean anything).
inline constexpr int32_t lowestOutputRate = 8000;
inline constexpr int32_t highestOutputRate = 192000;

constexpr OutputGeometry deriveOutputGeometry(int32_t rate, int32_t bufferMs)
{
    const int32_t blockFrames = (rate * 20 / 1000 + 3) & ~3;
    const int32_t ringFrames = 2 * (bufferMs / 20) * blockFrames;
    const Ramp ramp = rampFor(rate);
    return {blockFrames, ringFrames, ringFrames / blockFrames, ramp.length, ramp.inverse, rate};
}

inline constexpr OutputGeometry outputGeometry = deriveOutputGeometry(mixRate, bufferLengthMs);

// Interleaved 16-bit stereo for the whole ring, zeroed when allocated. Block
// k is frames k * blockFrames .. (k + 1) * blockFrames - 1.
struct OutputRing {
    int16_t* samples;
    int32_t frames;
};

// Float pairs (left, right) for the whole ring; block k is mixed in the slice
// at the same frame offset as block k of the ring. Allocated with 256 bytes
// to spare and used from its first 16-byte aligned address.
struct MixBuffer {
    unsigned char* allocation;
    float* frames;
};

inline constexpr int32_t mixBufferSlack = 256;
inline constexpr int32_t mixBufferAlignment = 16;

// False, with nothing allocated, when memory runs out.
bool allocateOutputRing(OutputRing& ring, int32_t frames);
void releaseOutputRing(OutputRing& ring);
bool allocateMixBuffer(MixBuffer& buffer, int32_t frames);
void releaseMixBuffer(MixBuffer& buffer);

// 2 * frames float values to 16-bit samples: nearest integer, ties to even,
// clamped to -32768..32767. Nothing happens for frames <= 0 or a null pointer.
void convert(int16_t* output, const float* input, int32_t frames);

}  // namespace qz5m::mix

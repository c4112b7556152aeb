#include "mixer/output_buffers.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace qz5m::mix {

namespace {

static_assert(outputGeometry.blockFrames == 884 && outputGeometry.ringFrames == 88400 &&
              outputGeometry.blocks == 100 && outputGeometry.rampLength == 128);

// Adding and taking away 1.5 * 2^23 leaves a float of magnitude at most 2^22
// rounded to an integer in the current rounding mode (nearest, ties to even):
// the sum has no fraction bits left.
constexpr float roundingBias = 12582912.0f;
constexpr float lowestSample = -32768.0f;
constexpr float highestSample = 32767.0f;

}  // namespace

bool allocateOutputRing(OutputRing& ring, int32_t frames)
{
    ring = OutputRing{};
    if (frames <= 0)
        return false;
    ring.samples = new (std::nothrow) int16_t[static_cast<size_t>(frames) * outputChannels]();
    if (!ring.samples)
        return false;
    ring.frames = frames;
    return true;
}

void releaseOutputRing(OutputRing& ring)
{
    delete[] ring.samples;
    ring = OutputRing{};
}

bool allocateMixBuffer(MixBuffer& buffer, int32_t frames)
{
    buffer = MixBuffer{};
    if (frames <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(frames) * outputChannels * sizeof(float) + mixBufferSlack;
    buffer.allocation = new (std::nothrow) unsigned char[bytes]();
    if (!buffer.allocation)
        return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(buffer.allocation);
    const uintptr_t aligned = (address + mixBufferAlignment - 1) & ~uintptr_t{mixBufferAlignment - 1};
    buffer.frames = reinterpret_cast<float*>(buffer.allocation + (aligned - address));
    return true;
}

void releaseMixBuffer(MixBuffer& buffer)
{
    delete[] buffer.allocation;
    buffer = MixBuffer{};
}

void convert(int16_t* output, const float* input, int32_t frames)
{
    if (frames <= 0 || !output || !input)
        return;
    const int32_t values = frames * outputChannels;
    for (int32_t i = 0; i < values; ++i) {
        // Clamped first, in this form so that a NaN becomes the lowest sample.
        float v = input[i];
        v = v > lowestSample ? v : lowestSample;
        v = v < highestSample ? v : highestSample;
        output[i] = static_cast<int16_t>((v + roundingBias) - roundingBias);
    }
}

}  // namespace qz5m::mix

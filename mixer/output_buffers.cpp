/*
 * Allocates and frees the ring the device plays and the float buffer the mixer adds into, and
 * converts one into the other through the selected kernels. Each allocator empties its argument
 * first, so a failed request leaves nothing to free.
 */
#include "mixer/output_buffers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mixer/mix_kernels.h"

namespace qz5m::mix {

// At the fixed settings, 44100 * 20 / 1000 = 882 and (882 + 3) & ~3 = 884 frames a block; 2 *
// (1000 / 20) * 884 = 88400 ring frames, which is 100 blocks. Changing the settings stops the
// build here.
static_assert(outputGeometry.blockFrames == 884 && outputGeometry.ringFrames == 88400 &&
              outputGeometry.blocks == 100 && outputGeometry.rampLength == 128);

bool allocateOutputRing(OutputRing& ring, int32_t frames)
{
    // Reset first: for zero, negative or failed sizes the ring stays null with 0 frames.
    ring = OutputRing{};
    if (frames <= 0)
        return false;
    // calloc: zeroed in one piece (or by the system), not value by value.
    ring.samples = static_cast<int16_t*>(std::calloc(static_cast<size_t>(frames) * outputChannels, sizeof(int16_t)));
    if (!ring.samples)
        return false;
    ring.frames = frames;
    return true;
}

void releaseOutputRing(OutputRing& ring)
{
    std::free(ring.samples);
    ring = OutputRing{};
}

bool allocateMixBuffer(MixBuffer& buffer, int32_t frames)
{
    buffer = MixBuffer{};
    if (frames <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(frames) * outputChannels * sizeof(float) + mixBufferSlack;
    buffer.allocation = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!buffer.allocation)
        return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(buffer.allocation);
    // Rounds up to the next 16-byte boundary: an allocation at 0x1008 gives 0x1010, skipping 8
    // bytes, which the 256 bytes of slack cover.
    const uintptr_t aligned = (address + mixBufferAlignment - 1) & ~uintptr_t{mixBufferAlignment - 1};
    buffer.frames = reinterpret_cast<float*>(buffer.allocation + (aligned - address));
    return true;
}

void releaseMixBuffer(MixBuffer& buffer)
{
    std::free(buffer.allocation);
    buffer = MixBuffer{};
}

void convert(int16_t* output, const float* input, int32_t frames)
{
    if (frames <= 0 || !output || !input)
        return;
    // The kernel counts values, not frames: two per stereo frame.
    mixKernels().convert(output, input, frames * outputChannels);
}

}  // namespace qz5m::mix

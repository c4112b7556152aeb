#include "mixer/block_schedule.h"

#include <atomic>

#include "mixer/output.h"

namespace qz5m::mix {

namespace {
// Written by the thread that computes blocks, read from anywhere.
std::atomic<int64_t> scheduledFrames{0};
}  // namespace

void restartPlaybackFrames() { scheduledFrames.store(0, std::memory_order_relaxed); }

void countPlaybackFrames(int32_t frames)
{
    scheduledFrames.store(scheduledFrames.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
}

int64_t playbackFrame() { return scheduledFrames.load(std::memory_order_relaxed); }

}  // namespace qz5m::mix

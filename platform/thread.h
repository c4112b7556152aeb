// Threads for the audio output.
#pragma once

#include <cstdint>

namespace qz5m::platform {

using ThreadHandle = struct NativeThread*;
using ThreadEntry = uint32_t (*)();

// Starts entry at once on a new thread at the highest (time-critical)
// priority the system grants. Null on failure.
ThreadHandle createTimeCriticalThread(ThreadEntry entry);
// Waits for the thread to end and releases the handle.
void joinThread(ThreadHandle thread);
void sleepMilliseconds(uint32_t milliseconds);

}  // namespace qz5m::platform

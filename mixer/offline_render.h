// Playback rendered offline, as fast as it computes and without waiting:
// what comes out is exactly what a real device would have played.
//
// On one thread the output plays into a virtual device whose position moves
// one block at a time, and the blocks it leaves behind are refilled at once.
// With more threads the calling thread runs the song (ticks and voice
// registers, which cost little) block after block and records, for every
// stretch between ticks, the voices as they stood; the other threads mix
// those stretches into sound, many blocks at once. Mixing a stretch depends
// only on those voices, so the result is the same to the bit.
#pragma once

#include <cstdint>
#include <functional>

#include "module/song.h"

namespace qz5m::mix {

// Receives the played output in order: frames interleaved 16-bit stereo
// frames, valid during the call. Always called on the thread that renders.
using RenderedFrames = std::function<void(const int16_t* samples, int32_t frames)>;

// Starts playback of module, hands the first frames of it to consumer, and
// stops playback again; the output device and the audio-thread setting are
// restored afterwards. threads counts the calling thread; 1 or less renders
// on it alone. False, with nothing rendered, when playback does not start
// (a null module, missing stream callbacks, no memory). Runs on the thread
// that would start playback; no other playback may run meanwhile.
bool renderOffline(song::Module* module, int64_t frames, const RenderedFrames& consumer, int32_t threads = 1);

}  // namespace qz5m::mix

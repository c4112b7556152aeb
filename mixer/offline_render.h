// Playback rendered offline, as fast as it computes: the output plays into a
// virtual device whose position moves one block at a time, and the blocks it
// leaves behind are refilled at once, with no audio thread and no waiting.
// What comes out is exactly what a real device would have played.
#pragma once

#include <cstdint>
#include <functional>

#include "module/song.h"

namespace qz5m::mix {

// Receives the played output in order: frames interleaved 16-bit stereo
// frames, valid during the call.
using RenderedFrames = std::function<void(const int16_t* samples, int32_t frames)>;

// Starts playback of module, hands the first frames of it to consumer, and
// stops playback again; the output device and the audio-thread setting are
// restored afterwards. False, with nothing rendered, when playback does not
// start (a null module, missing stream callbacks, no memory). Runs on the
// thread that would start playback; no other playback may run meanwhile.
bool renderOffline(song::Module* module, int64_t frames, const RenderedFrames& consumer);

}  // namespace qz5m::mix

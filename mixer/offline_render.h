// Playback rendered offline, as fast as it computes and without waiting:
// what comes out is exactly what a real device would have played.
//
// The song is prepared as start of playback prepares it and computed in the
// blocks a device is fed, gathered in chunks, in order, on the calling
// thread, which runs the song (ticks and voice registers). With more threads it also
// records, for every stretch between ticks, the voices as they stood, and
// helper threads mix those recordings into sound. Mixing a stretch depends
// only on those voices, so the result is the same to the bit. The calling
// thread hands out only as much as the helpers take and computes the rest
// itself, so helpers that lose their core never hold it up.
#pragma once

#include <cstdint>
#include <functional>

#include "mixer/player.h"

namespace qz5m::mix {

// Receives the played output in order: frames interleaved 16-bit stereo
// frames, valid during the call. Always called on the thread that renders.
using RenderedFrames = std::function<void(const int16_t* samples, int32_t frames)>;

// Plays the player's module from its start, as a device would be fed, and
// hands the first frames of it to consumer. threads counts the calling
// thread; 1 or less renders on it alone. False, with nothing rendered, for a
// player without a module; false also when memory runs out, after what was
// rendered until then. The player must not be playing on a device meanwhile.
bool renderOffline(Player& player, int64_t frames, const RenderedFrames& consumer, int32_t threads = 1);

}  // namespace qz5m::mix

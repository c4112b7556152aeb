// freeModule must not release a song while the audio thread is computing a
// block from it. The audio output registers how to wait for that and how to
// stop; the loader itself never depends on the audio device.
#pragma once

#include "module/song.h"

namespace qz5m::song {

struct PlaybackHooks {
    bool (*refillBusy)();         // true while a block refill is in progress
    bool (*stopPlayback)(Module*);
};

// Installed by the audio output when it starts; both null until then, and
// freeModule then has nothing to wait for.
void installPlaybackHooks(const PlaybackHooks& hooks);
const PlaybackHooks& installedPlaybackHooks();

}  // namespace qz5m::song

/*
 * Holds the one process-wide PlaybackHooks; installing copies both pointers over the previous
 * pair.
 */
#include "module/playback_hooks.h"

namespace qz5m::song {

namespace {
PlaybackHooks hooks{};
}

void installPlaybackHooks(const PlaybackHooks& newHooks) { hooks = newHooks; }

const PlaybackHooks& installedPlaybackHooks() { return hooks; }

}  // namespace qz5m::song

// Loading a song in the XM layout into a Module, and releasing it.
//
// The loader reads only through the installed stream callbacks (stream.h).
// Any input is safe: a song is refused (null) or its unsafe values clamped,
// so that a loaded Module always satisfies the invariants in song.h's
// comments and the limits in xm_format.h.
#pragma once

#include "module/stream.h"
#include "module/song.h"

namespace qz5m::song {

// Installs the resource stream callbacks, loads the program's "music"
// resource and keeps the result (a Module or null) as the current module.
Module* loadMusic();
// What the last loadMusic returned.
Module* currentModule();

// Opens the named stream with the installed callbacks, parses it and closes
// it. A Module on success; null when the stream does not open or the song is
// refused.
Module* loadModule(const char* streamName);

// Fills a zero-filled Module from the stream. On failure the record may hold
// partial content, which freeModule releases.
bool parseModule(Module* module, StreamHandle* stream);

// Waits until no block refill is in progress, stops playback (through the
// installed playback hooks), then releases the Module and everything it
// owns. False for null.
bool freeModule(Module* module);

// Releases a Module and everything it owns, without touching playback: for
// records that never reached the audio output (test fixtures).
void releaseModule(Module* module);

}  // namespace qz5m::song

// Loading a song into a Module, whatever its format, and releasing it.
//
// The format is recognised by the file's content, never by its name: XM by
// its identification text (xm_loader.h), MOD by its signature or its
// plausible 15-sample layout (mod_loader.h). Each format's loader fills the
// same record and guarantees what xm_loader.h lists for a loaded song; any
// input is safe: a song is refused (null, with the reason) or its unsafe
// values clamped (with a repair line).
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/load_report.h"
#include "module/stream.h"
#include "module/song.h"

namespace qz5m::song {

// The refusals of a file in no format played here (or empty).
inline constexpr const char* unrecognisedSong = "the file is not a song in a format played here (XM or MOD)";
inline constexpr const char* emptySong = "the file is empty";

// Opens the named stream with the installed callbacks, parses it and closes
// it. A Module on success; null when the stream does not open or the song is
// refused. A report, when given, receives the reason for a refusal, or the
// repairs made to a song that loads (parts missing from the file, samples
// left out).
Module* loadModule(const char* streamName, LoadReport* report = nullptr);

// Loads a song image held in memory, read in place and not kept: as
// loadModule, but without the process's stream callbacks, so that any
// number of threads may load at once. An image of 2 GB or more is refused.
Module* loadModuleFromMemory(const uint8_t* bytes, size_t size, LoadReport* report = nullptr);

// Fills a zero-filled Module from the stream in whichever format it holds.
// On failure the record may hold partial content, which freeModule
// releases. The report as for loadModule.
bool parseModule(Module* module, StreamHandle* stream, LoadReport* report = nullptr);

// Waits until no block refill is in progress, stops playback (through the
// installed playback hooks), then releases the Module and everything it
// owns. False for null.
bool freeModule(Module* module);

// Releases a Module and everything it owns, without touching playback: for
// records that never reached the audio output (test fixtures).
void releaseModule(Module* module);

}  // namespace qz5m::song

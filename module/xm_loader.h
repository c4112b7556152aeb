// Loading a song in the XM layout into a Module, and releasing it.
//
// The loader reads only through the installed stream callbacks (stream.h).
// Any input is safe: a song is refused (null) or its unsafe values clamped
// (limits in xm_format.h). A file that ends early loads what it holds, the
// rest empty (patterns 64 empty rows, instruments without samples, samples
// cut to the frames that arrived); only one that ends before its first
// pattern is refused. A loaded Module guarantees:
// - songLength 1..256, restartPosition below it, channelCount 1..32,
//   instrumentCount 0..128; every order entry below songLength names one of
//   the patternSlotCount patterns;
// - every pattern has 1..256 rows of channelCount cells; no cell holds
//   note 97 (it is 255, key off) or an instrument above 128;
// - every instrument has 0..16 samples (an instrument stored with more keeps
//   its first 16) and all 16 slots set, emptySample
//   from sampleCount on; each envelope uses at most 12 points, is off below
//   2, and has its sustain and loop points (when switched on) within them;
// - every sample is 16-bit, has loop type 1, 2 or 4 with the loop inside the
//   sample, and length + 8 frames of data (null when empty) that are zero
//   after the decoded frames except for the guard frame after the loop end;
// - tickCallback is seq::sequencerTick, initialGlobalVolume 64, and every
//   playback field 0.
// Kept as stored, for their users to bound: flags, defaultSpeed, defaultBpm
// (0 is possible), notes 98..254, volume-column bytes, effects and their
// parameters, keymap entries (16 and above), auto-vibrato type, sample
// volume, panning, finetune and relative note.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/load_report.h"
#include "module/stream.h"
#include "module/song.h"

namespace qz5m::song {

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

// Fills a zero-filled Module from the stream. On failure the record may hold
// partial content, which freeModule releases. The report as for loadModule.
bool parseModule(Module* module, StreamHandle* stream, LoadReport* report = nullptr);

// Waits until no block refill is in progress, stops playback (through the
// installed playback hooks), then releases the Module and everything it
// owns. False for null.
bool freeModule(Module* module);

// Releases a Module and everything it owns, without touching playback: for
// records that never reached the audio output (test fixtures).
void releaseModule(Module* module);

}  // namespace qz5m::song

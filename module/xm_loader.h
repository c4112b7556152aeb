// Loading a song in the XM layout into a Module.
//
// Reached through parseModule (song_loader.h), which recognises the format.
// The loader reads only through the stream (byte_reader.h).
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
// - tickCallback is seq::sequencerTick, rules seq::xmRules, format xm with
//   no variant, initialGlobalVolume 64, and every playback field 0.
// Kept as stored, for their users to bound: flags, defaultSpeed, defaultBpm
// (0 is possible), notes 98..254, volume-column bytes, effects and their
// parameters, keymap entries (16 and above), auto-vibrato type, sample
// volume, panning, finetune and relative note.
#pragma once

#include "module/byte_reader.h"
#include "module/load_report.h"
#include "module/song.h"
#include "module/song_loader.h"

namespace qz5m::song {

// Whether the bytes start like an XM file (its identification text, or as
// much of it as the bytes hold).
bool startsLikeXm(const uint8_t* bytes, int32_t count);

// Fills a zero-filled Module from an XM file. On failure the record may
// hold partial content, which releaseModule releases.
bool parseXm(Module& module, ByteReader& in, LoadNotes& notes);

}  // namespace qz5m::song

// Loading a MOD into a Module: ProTracker's 4-channel songs and the
// layouts with more channels that other trackers wrote ("6CHN", "xxCH",
// "CD81", "OKTA", "FLT8", "TDZx", ...), and the 15-sample Soundtracker
// songs, which carry no signature and are recognised by a header and
// patterns that only a tracker would write.
//
// Each sample becomes an instrument with one sample (keymap all 0); periods
// become notes of the ProTracker table, effects keep their numbers (XM's
// numbering is ProTracker's), pans are mirrored to the engine's sense and
// E8x becomes effect 8; the channels start panned left, right, right,
// left. The song plays by seq::modRules. Guarantees as xm_loader.h lists,
// with 64 rows in every pattern and 8-bit samples that loop forward or not.
#pragma once

#include <cstdint>

#include "module/byte_reader.h"
#include "module/load_report.h"
#include "module/song.h"

namespace qz5m::song {

// Whether a header (the file's first count bytes) is a MOD's: a known
// signature at offset 1080, or a plausible 15-sample header.
bool startsLikeMod(const uint8_t* header, int32_t count);

// Fills a zero-filled Module from a MOD; false (with the reason) when the
// file is no MOD or its patterns are implausible for a 15-sample song.
bool parseMod(Module& module, ByteReader& in, LoadNotes& notes);

}  // namespace qz5m::song

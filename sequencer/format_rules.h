// How a song's format plays, chosen once by the song's loader
// (Module::rules), so that nothing tests the format while a song plays.
//
// Loaders translate what is only spelled differently into one vocabulary
// (module/song.h); what a format means differently lives here: its own row
// and tick steps, in files named for the format (row_processing.cpp and
// tick_processing.cpp are XM's, mod_playback.cpp MOD's), each built from
// the shared pieces (pitch, modulators, envelopes, the voice update) and
// from the effects that mean the same in several formats. The tick driver,
// the position logic and the mixer are shared by all.
//
// A new format adds a loader, a rules table and its steps; a behaviour that
// the shared parts must honour becomes a named field here, set per format
// (never a test of the format).
#pragma once

#include <cstdint>

#include "mixer/player.h"
#include "module/song.h"

namespace qz5m::seq {

struct FormatRules {
    // The row tick (reads the row at Module::order and Module::row) and the
    // later ticks of the row. Each ends every channel with its voice update.
    void (*processRow)(mix::Player& player);
    void (*processTick)(mix::Player& player);
};

extern const FormatRules xmRules;
extern const FormatRules modRules;  // mod_playback.cpp

// The rules a song plays by: its loader's, or XM's for a record built
// without a loader.
inline const FormatRules& rulesOf(const song::Module& module) { return module.rules ? *module.rules : xmRules; }

}  // namespace qz5m::seq

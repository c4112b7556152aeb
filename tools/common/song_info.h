// The --info report: what a song holds and how long one pass of it lasts.
#pragma once

#include <string>

#include "one_pass.h"
#include "song_source.h"

namespace qz5m::tools {

// Distinct patterns named by the order list within the song's length.
int patternsUsed(const song::Module& module);

// The report, one "field: value" line each: name, channels, patterns,
// instruments, samples, frequency table, speed, bpm, order list, one pass;
// then one "repaired" line for each thing the loader mended.
std::string songInfo(const LoadedSong& song, const OnePass& pass);

}  // namespace qz5m::tools

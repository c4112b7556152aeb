// Patterns: the usage count from the order list, the packed cells of the
// patterns the file holds, and 64 empty rows for those it lacks.
#pragma once

#include <cstdint>

#include "module/byte_reader.h"
#include "module/song.h"

namespace qz5m::song {

// 1 + the highest pattern number among the first songLength order entries.
int32_t countUsedPatterns(const Module& module);

// Reads filePatternCount patterns from the stream into module.patterns and
// fills the rest of its patternSlotCount entries with empty 64-row patterns.
// Needs channelCount and the pattern fields set; false on a truncated or
// refused pattern (the entries filled so far stay for release).
bool readPatterns(Module& module, int32_t filePatternCount, ByteReader& in);

}  // namespace qz5m::song

// Patterns: the usage count from the order list, the packed cells of the
// patterns the file holds, and 64 empty rows for those it lacks.
#pragma once

#include <cstdint>

#include "module/byte_reader.h"
#include "module/load_report.h"
#include "module/song.h"

namespace qz5m::song {

// 1 + the highest pattern number among the first songLength order entries.
int32_t countUsedPatterns(const Module& module);

// Reads filePatternCount patterns from the stream into module.patterns and
// fills the rest of its patternSlotCount entries with empty 64-row patterns.
// shortHeaders: the 8-byte pattern headers of version 1.02. A pattern cut
// short by the end of the file keeps the cells that arrived; patterns after
// the end are 64 empty rows. Needs channelCount and the pattern fields set;
// false when refused (the notes say why) or out of memory, with the entries
// filled so far left for release.
bool readPatterns(Module& module, int32_t filePatternCount, bool shortHeaders, ByteReader& in, LoadNotes& notes);

}  // namespace qz5m::song

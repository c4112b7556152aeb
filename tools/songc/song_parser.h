// Reads a song source text into a SongSpec.
#pragma once

#include <string>

#include "tools/songc/song_source.h"
#include "tools/songc/source_lines.h"

namespace qz5m::songc {

// Throws SourceError naming the line at fault.
SongSpec parseSong(const std::string& text);

}  // namespace qz5m::songc

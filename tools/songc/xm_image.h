// Writes a SongSpec as an XM image in the fixed layout: a 276-byte file
// header, the packed patterns, then the instruments, each with one sample
// whose data area lies exactly where the song declares it. Sample areas
// hold zeros (the program fills them at start-up). The first instrument's
// header grows to absorb the slack between the patterns and its data.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/songc/song_source.h"

namespace qz5m::songc {

inline constexpr uint32_t xmHeaderSize = 276;          // counted from offset 60
inline constexpr uint32_t xmInstrumentHeaderSize = 243;
inline constexpr uint32_t xmSampleHeaderSize = 40;
inline constexpr uint32_t xmPatternHeaderSize = 9;

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImageReport {
    std::vector<uint32_t> patternPackedBytes;  // per stored pattern, without its header
    uint32_t patternsEnd = 0;                  // offset of the first instrument
    uint32_t firstInstrumentHeaderSize = 0;
};

// Packs one pattern's cells the usual way: a flag byte naming the fields
// that follow, or the five raw bytes when every field is set.
std::vector<uint8_t> packPattern(const PatternSpec& pattern);

// Throws LayoutError when the image cannot come out in the declared layout.
std::vector<uint8_t> writeXmImage(const SongSpec& song, ImageReport& report);

}  // namespace qz5m::songc

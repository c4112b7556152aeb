// A song source text compiled into its image, with the messages songc
// prints: what songc and the players that take a source share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/songc/song_source.h"
#include "tools/songc/xm_image.h"

namespace qz5m::songc {

struct CompiledSong {
    SongSpec song;
    std::vector<uint8_t> image;  // sample areas still empty
    ImageReport report;
    bool layoutFailed = false;  // the source was read; song and report hold what was laid out
};

// False, with "NAME:LINE: message" (or "NAME: layout: message") in error,
// when the source is wrong or its image cannot come out as declared.
bool compileSong(const std::string& text, const std::string& sourceName, CompiledSong& compiled,
                 std::string& error);

}  // namespace qz5m::songc

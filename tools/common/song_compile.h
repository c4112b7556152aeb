// A song source text made into a playable image the way the program makes
// its own song: compiled in memory by the song compiler, then baked, the
// fifteen instrument programs writing their samples into it exactly as at
// the program's start-up.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "module/load_report.h"
#include "module/song.h"

namespace qz5m::tools {

// A song given by a name ending in this is a source text, not an XM file.
inline constexpr const char* songSourceExtension = ".song";

bool isSongSource(const std::string& path);

struct BakedSource {
    std::vector<uint8_t> image;  // a complete XM file, samples baked
    std::string budget;          // what songc --report says of it
};

// False with a one-line message: the file cannot be read, the compiler's
// "FILE:LINE: message", or an instrument whose sample area is not where the
// programs write theirs (the bake would overwrite other parts of the song).
bool bakeSongSource(const std::string& path, BakedSource& baked, std::string& error);

// Loads an image held in memory. Null when the loader refuses it; unlike
// freeModule after a refused load, nothing here stops a playback that runs.
// The report, when given, says why a refused image was refused.
song::Module* loadSongImage(std::span<const uint8_t> image, song::LoadReport* report = nullptr);

}  // namespace qz5m::tools

// --stems DIR: every channel of the song rendered on its own, over one pass
// of the song, as DIR/channel_NN.wav. Each holds what that channel adds to
// the full mix, so where no channel's mix clips the stems sum to the full
// mix within one unit per channel per sample.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "module/song.h"

namespace qz5m::render {

// File name of one channel's stem (channel counted from 1): channel_NN.wav.
std::string stemFileName(int channel);

struct StemRendering {
    std::string directory;
    int64_t frames = 0;
    uint32_t channels = 0;  // bit c: write channel c + 1
    bool progress = false;
    bool force = false;               // replace existing files that are not WAV files
    std::vector<std::string> inputs;  // never written over
};

// Writes the stems, each the safe way every output is written; an empty
// string, or the message for a failure (no stem is then left half
// written).
std::string renderStemFiles(song::Module& module, const StemRendering& rendering, std::FILE* errors);

}  // namespace qz5m::render

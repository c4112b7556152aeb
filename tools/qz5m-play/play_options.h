// qz5m-play's command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "channel_list.h"

namespace qz5m::play {

inline constexpr const char* toolName = "qz5m-play";

struct PlayOptions {
    bool help = false;
    bool version = false;
    bool loop = false;                    // keep playing after one pass (several songs: the list again)
    bool watch = false;                   // reload a song source when it changes
    bool shuffle = false;                 // several songs in a random order
    tools::ChannelSelection channels;
    std::vector<std::string> songPaths;   // none: the built-in song
};

struct ParsedPlayOptions {
    PlayOptions options;
    std::string error;  // empty when understood
    std::string document;  // the manual page or completion the build asked for
    bool ok() const { return error.empty(); }
};

ParsedPlayOptions parsePlayOptions(std::span<const char* const> arguments);

std::string playUsageText();

}  // namespace qz5m::play

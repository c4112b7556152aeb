// qz5m-play's command line.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "channel_list.h"

namespace qz5m::play {

inline constexpr const char* toolName = "qz5m-play";

struct PlayOptions {
    bool help = false;
    bool version = false;
    bool loop = false;                    // keep playing after one pass
    bool watch = false;                   // reload a song source when it changes
    tools::ChannelSelection channels;
    std::optional<std::string> songPath;  // none: the built-in song
};

struct ParsedPlayOptions {
    PlayOptions options;
    std::string error;  // empty when understood
    bool ok() const { return error.empty(); }
};

ParsedPlayOptions parsePlayOptions(std::span<const char* const> arguments);

std::string playUsageText();

}  // namespace qz5m::play

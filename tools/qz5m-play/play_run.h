// What qz5m-play does with a parsed command line.
#pragma once

#include <cstdio>
#include <string>

#include "play_options.h"
#include "position_log.h"

namespace qz5m::play {

// Plays as asked: keys from standard input, the status line on out when it
// is a terminal, messages on errors. Returns the exit code.
int runPlay(const PlayOptions& options, std::FILE* out, std::FILE* errors);

// The status line for a row heard at heardFrames into the playback; a
// negative passFrames leaves the length of one pass out.
std::string statusLine(const std::optional<RowHeard>& row, int32_t songLength, int64_t heardFrames,
                       int64_t passFrames);

// What follows it: the muted channels and, with --watch, why the last save
// did not compile.
std::string statusExtras(uint32_t muted, int channelCount, const std::string& error);

}  // namespace qz5m::play

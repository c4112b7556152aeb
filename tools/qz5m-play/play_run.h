// What qz5m-play does with a parsed command line.
#pragma once

#include <cstdio>
#include <string>

#include "one_pass.h"
#include "play_options.h"
#include "position_log.h"

namespace qz5m::play {

// Plays as asked: keys from standard input, the status line on out when it
// is a terminal, messages on errors. Returns the exit code.
int runPlay(const PlayOptions& options, std::FILE* out, std::FILE* errors);

// Where a heard frame falls when playing goes on past one pass: each
// later pass starts again where the first pass's return row first played.
struct PassPosition {
    int64_t pass = 1;    // from 1
    int64_t frames = 0;  // time within the song, as in the first pass
};
PassPosition passPosition(int64_t heardFrames, const tools::OnePass& pass);

// The status line for a row heard at time `frames` of a pass of passFrames:
// "order   3/28  pattern  12  row   7/64  1:02 / 4:03", after "pass N  "
// when pass is not 0. With columns, shortened to fit a terminal that wide.
std::string statusLine(const std::optional<RowHeard>& row, int32_t songLength, int64_t frames, int64_t passFrames,
                       int64_t pass = 0, int columns = 0);

}  // namespace qz5m::play

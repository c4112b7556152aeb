// How long one pass of a song lasts: from the start until playback would
// come back to an order position and row it has already played, which is
// where other players end a song.
//
// A pattern loop (effect E6x) plays the rows of its body again on purpose:
// when a row tick goes back because of such a loop, the body's rows count
// as not yet played, so that only a return that no loop explains ends the
// pass. A song that never returns (a loop that never ends) stops at the cap.
#pragma once

#include <cstdint>

#include "mixer/output_settings.h"
#include "module/song.h"

namespace qz5m::tools {

// Thirty minutes of output.
inline constexpr int64_t onePassCapFrames = int64_t{30} * 60 * mix::mixRate;

struct OnePass {
    int64_t frames = 0;        // output frames of the pass (the cap when capped)
    bool capped = false;       // the cap came before any return
    int32_t returnOrder = -1;  // the position played again, when not capped
    int32_t returnRow = -1;
    int64_t returnFrame = -1;  // where that row was played first: a later pass starts there
    int64_t rows = 0;          // row ticks within the pass
};

// Runs the song's ticks from its start, as start of playback prepares it,
// without mixing, on a player of its own. Leaves the module's position
// fields where the pass ended: call it before playback starts (start of
// playback prepares them all again).
OnePass measureOnePass(song::Module& module, int64_t capFrames = onePassCapFrames);

}  // namespace qz5m::tools

// Where one pass of a song ends: where playback would come back to an order
// position and row it has already played, which is where other players end
// a song.
//
// A pattern loop (effect E6x) plays the rows of its body again on purpose:
// when a row tick goes back because of such a loop, the body's rows count
// as not yet played, so that only a return that no loop explains ends the
// pass. A song that never returns (a loop that never ends) is cut at a cap.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "mixer/player.h"

namespace qz5m::seq {

// Thirty minutes of output at the given rate.
constexpr int64_t onePassCap(int32_t rate) { return int64_t{30} * 60 * rate; }

struct OnePass {
    int64_t frames = 0;        // output frames of the pass (the cap when capped)
    bool capped = false;       // the cap came before any return
    int32_t returnOrder = -1;  // the position played again, when not capped
    int32_t returnRow = -1;
    int64_t returnFrame = -1;  // where that row was played first: a later pass starts there
    int64_t rows = 0;          // row ticks within the pass
};

// Follows a playback tick by tick and tells when a row tick returns to a
// row played before in the pass. Holds a table of every order position and
// row (a megabyte), allocated once: heard() allocates nothing.
class PassTracker {
public:
    struct Return {
        int32_t order;
        int32_t row;
        int64_t firstFrame;  // where the row was played first in this pass
    };

    PassTracker();

    // A new pass where the song goes on: no row played yet.
    void restart();
    // A new pass from the song's start (start of playback prepared anew).
    void reset();

    // After each tick of the player's song, in order from its start, with
    // the frame on which the tick fell. For a row tick that comes back to a
    // row of this pass, the return; the row is then not counted (a new pass
    // that starts there begins with restart() and the same call again).
    std::optional<Return> heard(const mix::Player& player, bool rowTick, int64_t frame);

    // Row ticks counted in this pass.
    int64_t rows() const { return rows_; }

private:
    struct Played {
        uint32_t pass;  // the pass that played it; the row is unplayed in any other
        int64_t frame;
    };
    std::unique_ptr<Played[]> played_;
    uint32_t pass_ = 1;
    int64_t rows_ = 0;
    bool loopPending_ = false;  // the last tick left a pattern loop going back
    int32_t pendingOrder_ = -1;
    int32_t pendingRow_ = -1;
};

// Runs the player's song from its start, as start of playback prepares it,
// without mixing, at the player's output rate, and measures one pass (frames
// at that rate). Leaves the song's position where the pass ended and the
// voices as they were started: start of playback prepares them all again.
OnePass measureOnePass(mix::Player& player, int64_t capFrames);

}  // namespace qz5m::seq

// How one block of output divides between the song's ticks: a tick runs
// whenever the frames to the next tick have run out, and each stretch of
// frames between ticks goes to the mixer in order. Ticks thus fall on exact
// frames whatever the block boundaries; the count of frames to the next
// tick carries over from block to block in Module::samplesToNextTick.
#pragma once

#include <algorithm>
#include <cstdint>

#include "mixer/player.h"

namespace qz5m::mix {

// Moves the player's count of frames computed on by frames (back, when
// negative).
inline void countPlaybackFrames(Player& player, int64_t frames)
{
    player.frames.store(player.frames.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
}

// Runs the player's ticks due within blockFrames frames and calls
// mixRun(offset, frames) for every stretch between them. A tick lasts at
// least one frame, whatever samplesPerTick says, so every block comes to an
// end; a module without a tick callback simply never changes.
template <typename MixRun>
void scheduleBlock(Player& player, int32_t blockFrames, MixRun&& mixRun)
{
    song::Module& module = *player.module;
    int32_t left = module.samplesToNextTick;
    int32_t done = 0;
    while (done < blockFrames) {
        if (left <= 0) {
            const bool rowTick = module.tick == 0;
            if (module.tickCallback)
                module.tickCallback(player);
            if (player.tickListener.heard)
                player.tickListener.heard(player, rowTick, player.tickListener.context);
            left = std::max(module.samplesPerTick, 1);
        }
        const int32_t run = std::min(left, blockFrames - done);
        mixRun(done, run);
        countPlaybackFrames(player, run);
        done += run;
        left -= run;
    }
    module.samplesToNextTick = left;
}

}  // namespace qz5m::mix

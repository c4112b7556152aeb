// How one block of output divides between the song's ticks: a tick runs
// whenever the frames to the next tick have run out, and each stretch of
// frames between ticks goes to the mixer in order. Ticks thus fall on exact
// frames whatever the block boundaries; the count of frames to the next
// tick carries over from block to block in Module::samplesToNextTick.
#pragma once

#include <algorithm>
#include <cstdint>

#include "module/song.h"

namespace qz5m::mix {

// The count behind playbackFrame() (output.h): frames scheduled since it was
// restarted.
void restartPlaybackFrames();
void countPlaybackFrames(int32_t frames);

// Runs the ticks due within blockFrames frames and calls mixRun(offset,
// frames) for every stretch between them. A tick lasts at least one frame,
// whatever samplesPerTick says, so every block comes to an end; a module
// without a tick callback simply never changes.
template <typename MixRun>
void scheduleBlock(song::Module& module, int32_t blockFrames, MixRun&& mixRun)
{
    int32_t left = module.samplesToNextTick;
    int32_t done = 0;
    while (done < blockFrames) {
        if (left <= 0) {
            if (module.tickCallback)
                module.tickCallback(&module);
            left = std::max(module.samplesPerTick, 1);
        }
        const int32_t run = std::min(left, blockFrames - done);
        mixRun(done, run);
        countPlaybackFrames(run);
        done += run;
        left -= run;
    }
    module.samplesToNextTick = left;
}

}  // namespace qz5m::mix

#include "shell/music_startup.h"

#include <cstdio>

#include "mixer/mix_kernels.h"
#include "mixer/output.h"
#include "module/music_resource.h"
#include "module/xm_loader.h"
#include "synth/bake.h"
#include "synth/music_bake.h"

namespace qz5m::shell {

// The image carries no sample data until it is baked, so baking comes
// first. A missing or refused song leaves the current module null and a
// device that does not open leaves playback unstarted: either way the
// program goes on without music, and says so in one line on standard error
// (a window shows nothing of it).
void startMusic()
{
    if (!mix::mixKernelsCapRecognised())
        std::fprintf(stderr, "qz5m: warning: %s takes %s; its value is ignored\n", mix::mixKernelsCapVariable,
                     mix::mixKernelsCapValues);
    // The program's one playback, for as long as the process lives.
    static mix::Player player;
    synth::bakeSongSamples();
    player.module = song::loadMusic();
    if (!mix::startPlayback(player))
        std::fprintf(stderr, "qz5m: the music is off: %s\n",
                     player.module ? "no audio device opens and starts" : "the song does not load");
}

}  // namespace qz5m::shell

#include "shell/music_startup.h"

#include "mixer/output.h"
#include "module/music_resource.h"
#include "module/xm_loader.h"
#include "synth/bake.h"
#include "synth/music_bake.h"

namespace qz5m::shell {

// The image carries no sample data until it is baked, so baking comes
// first. A missing or refused song leaves the current module null and a
// device that does not open leaves playback unstarted: either way the
// program goes on silently, so the result of the start is not needed.
void startMusic()
{
    // The program's one playback, for as long as the process lives.
    static mix::Player player;
    synth::bakeSongSamples();
    player.module = song::loadMusic();
    mix::startPlayback(player);
}

}  // namespace qz5m::shell

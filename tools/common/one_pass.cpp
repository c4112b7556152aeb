#include "one_pass.h"

#include "mixer/player.h"

namespace qz5m::tools {

OnePass measureOnePass(song::Module& module, int64_t capFrames)
{
    // A player of its own: nothing of a playback is touched but the song's
    // position, which start of playback sets again.
    mix::Player player(&module);
    return seq::measureOnePass(player, capFrames);
}

}  // namespace qz5m::tools

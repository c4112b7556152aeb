#include "shell/music_startup.h"

namespace qz5m::shell {

// No song is made or played yet: the program runs silent, as it does when
// the song is missing.
void startMusic() {}

}  // namespace qz5m::shell

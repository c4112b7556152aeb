// Makes the song and starts playing it; runs before the font is built.
#pragma once

namespace qz5m::shell {

void startMusic();

}  // namespace qz5m::shell

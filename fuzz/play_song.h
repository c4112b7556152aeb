// Plays a loaded song for a bounded stretch through the sequencer and the
// mixer, as the output's block refill drives them, for the fuzz targets: a
// song that loads must also play without a fault.
#pragma once

#include <string>

#include "module/song.h"

namespace qz5m::fuzz {

inline constexpr int maxPlayedTicks = 300;
inline constexpr int maxPlayedFrames = 65536;

// Runs at most maxPlayedTicks ticks or maxPlayedFrames frames from the
// start of the song, mixing every frame between the ticks and converting
// it. Returns a description of the first broken output rule (a mixed value
// that is not finite), or an empty string.
std::string playSong(song::Module& module);

}  // namespace qz5m::fuzz

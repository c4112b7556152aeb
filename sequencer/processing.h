// The two steps of the song: the row tick reads a new pattern row, the later
// ticks of a row continue its effects. Each ends every channel with its voice
// update.
#pragma once

#include "module/song.h"

namespace qz5m::seq {

void processRow(song::Module& module);
void processTick(song::Module& module);

}  // namespace qz5m::seq

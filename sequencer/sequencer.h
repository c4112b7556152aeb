// The sequencer's entry points used outside it.
#pragma once

#include <cstdint>

#include "module/song.h"

namespace qz5m::seq {

// The tick callback: one tick of the song (a row tick or a later tick).
void sequencerTick(song::Module* module);

// Play start: the module's playback fields from its defaults (position 0,
// first tick due at once) and the in-use channels cleared and bound to their
// primary voices.
void preparePlayback(song::Module* module);

// Sets Module::bpm and Module::samplesPerTick for the given tempo.
void setBpm(song::Module* module, int32_t bpm);

}  // namespace qz5m::seq

#include "sequencer/sequencer.h"

namespace qz5m::seq {

// Placeholder until the row and tick steps exist: the song stands still.
void sequencerTick(song::Module*) {}

}  // namespace qz5m::seq

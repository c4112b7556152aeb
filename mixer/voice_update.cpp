#include "mixer/voice_update.h"

namespace qz5m::mix {

// Placeholder until the update is written: voices do not follow channels.
void updateVoice(seq::Channel&, song::Sample&, const song::Module&) {}

}  // namespace qz5m::mix

// The channel-to-voice update: what the sequencer changed on a channel this
// tick becomes voice registers (trigger with hand-over, gain targets, step).
#pragma once

#include "module/song.h"
#include "sequencer/channel.h"

namespace qz5m::mix {

void updateVoice(seq::Channel& channel, song::Sample& sample, const song::Module& module);

}  // namespace qz5m::mix

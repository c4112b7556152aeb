/*
 * Holds the 32 channel records, zero-initialised as static storage.
 */
#include "sequencer/channel.h"

namespace qz5m::seq {

Channel channels[channelCapacity];

}  // namespace qz5m::seq

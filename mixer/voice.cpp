#include "mixer/voice.h"

namespace qz5m::mix {

Voice voices[voiceCount];

}  // namespace qz5m::mix

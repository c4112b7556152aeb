#include "mixer/voice.h"

namespace qz5m::mix {

Voice voices[voiceCount];

void resetVoices()
{
    for (int i = 0; i < voiceCount; ++i) {
        voices[i] = Voice{};
        voices[i].index = i;
        voices[i].step = 1;
    }
}

}  // namespace qz5m::mix

/*
 * Resets all 64 voices to idle (zeroed, null sample), each knowing its slot and stepping by one.
 */
#include "mixer/voice.h"

#include "mixer/player.h"

namespace qz5m::mix {

void resetVoices(Player& player)
{
    for (int i = 0; i < voiceCount; ++i) {
        player.voices[i] = Voice{};
        // Hand-over and channel routing read a voice's slot from index.
        player.voices[i].index = i;
        player.voices[i].step = 1;
    }
}

}  // namespace qz5m::mix

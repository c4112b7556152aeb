#include "module/song.h"

namespace qz5m::song {

Sample emptySample{};
Instrument emptyInstrument{};

}  // namespace qz5m::song

// The song lint: plays a parsed song once through its order list, row by
// row and channel by channel, keeping just enough of each channel's state
// (instrument, key, envelope and fade-out, pitch and glide, volume) to find
// the mistakes that compile cleanly but sound wrong:
//   - a note that a later placement, cell or hits line writes over;
//   - a tone portamento that stops before it reaches its note;
//   - a key-off whose release outlasts the rows until the channel's next
//     note or the pattern's end;
//   - a note that can make no sound (no instrument yet, an instrument
//     without sample data, volume 0, or no instrument number to restart a
//     released or finished envelope);
//   - a channel still sounding at the end of the order list that the
//     pattern at the restart position never touches;
//   - a note held through a pattern that never touches its channel, or
//     left sounding by an echo's key-off that wrapped before it;
//   - an echo's wrapped note that nothing played the delay's rows before;
//   - a clash: two pitched notes on different channels a semitone (or a
//     major seventh) apart, heard together for at least a beat, or a
//     decaying note ringing into the other for more than a row;
//   - a portamento up or down whose run stops between two semitones and
//     is held there for at least a beat.
#pragma once

#include <string>
#include <vector>

#include "tools/songc/song_source.h"

namespace qz5m::songc {

struct LintWarning {
    int line = 0;  // the source line to look at
    std::string message;
};

// The warnings, each once, by line.
std::vector<LintWarning> lintSong(const SongSpec& song);

}  // namespace qz5m::songc

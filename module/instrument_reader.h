// Instruments: the header with keymap, envelopes, auto-vibrato and fade-out,
// then the instrument's sample headers and sample data.
#pragma once

#include "module/byte_reader.h"
#include "module/song.h"

namespace qz5m::song {

// Reads one instrument starting at the stream's position and leaves the
// stream after its last sample's data. False on a truncated or refused
// instrument; what was allocated so far is in the record, for release.
bool readInstrument(Instrument& instrument, ByteReader& in);

// Keeps both envelopes within what the envelope stepper may index: at most
// 12 points in use, switched off below 2 points, and the loop and sustain
// switched off when they name a point beyond those in use.
void clampEnvelopes(Instrument& instrument);

}  // namespace qz5m::song

// Samples: the 40-byte header, the loop taken into the sample, the delta-coded
// 8-bit or 16-bit data decoded into 16-bit frames, and the guard frame.
#pragma once

#include "module/byte_reader.h"
#include "module/song.h"

namespace qz5m::song {

// Reads one sample header; lengths become frames, the loop type one of
// loopNone, loopForward, loopPingPong, and the loop lies within the sample.
// data stays null.
void readSampleHeader(Sample& sample, ByteReader& in);

// Keeps a loop inside the sample: the mixer reads up to the loop end and the
// frame after it, and the data holds only 8 frames past the sample's end. A
// loop starting at or after the end is dropped; one reaching past the end is
// shortened to end there.
void clampSampleLoop(Sample& sample);

// Reads the sample's stored bytes and decodes them into length + 8 frames of
// 16-bit data with the guard frame; false when the data is truncated or
// cannot be allocated.
bool readSampleData(Sample& sample, ByteReader& in);

// The frame after the loop end continues the loop, so interpolation across
// the loop end needs no test: a copy of the loop's first frame (forward) or
// of its last frame (ping-pong).
void writeGuardFrame(Sample& sample);

}  // namespace qz5m::song

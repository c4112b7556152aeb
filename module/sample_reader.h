// Samples: the 40-byte header, the loop taken into the sample, the stored
// data (delta-coded 8-bit or 16-bit, or 4-bit ADPCM) decoded into 16-bit
// frames, and the guard frame.
#pragma once

#include <cstdint>
#include <string>

#include "module/byte_reader.h"
#include "module/song.h"

namespace qz5m::song {

// How a sample's data is stored in the file: XM's delta codings, and plain
// values (MOD and S3M), signed or unsigned, 16-bit ones little-endian.
enum class SampleCoding : uint8_t { delta8, delta16, adpcm4, pcm8, pcm8Unsigned, pcm16, pcm16Unsigned };

struct StoredSample {
    SampleCoding coding;
    uint64_t bytes;  // what the data takes in the file
};

// Reads one sample header; lengths become frames, the loop type one of
// loopNone, loopForward, loopPingPong, and the loop lies within the sample.
// data stays null. Returns how the data is stored. name, when given,
// receives the sample's name as stored.
StoredSample readSampleHeader(Sample& sample, ByteReader& in, std::string* name = nullptr);

// Keeps a loop inside the sample: the mixer reads up to the loop end and the
// frame after it, and the data holds only 8 frames past the sample's end. A
// loop starting at or after the end is dropped; one reaching past the end is
// shortened to end there.
void clampSampleLoop(Sample& sample);

enum class SampleDataStatus { complete, cutShort, vorbis, outOfMemory };

// Whether count bytes (the start of a sample's data, or what follows one)
// hold an Ogg stream's capture pattern within their first bytes, with its
// version 0 or, when the data ended there, cut off after the pattern.
bool holdsOggStream(const uint8_t* bytes, int32_t count, bool ended);

struct SampleDataRead {
    SampleDataStatus status;
    uint64_t missingBytes;  // of the stored data, when cut short
};

// Reads the sample's stored bytes and decodes them into length + 8 frames of
// 16-bit data with the guard frame. Data cut short by the end of the file
// keeps the frames that arrived: length and loop shrink to them.
SampleDataRead readSampleData(Sample& sample, const StoredSample& stored, ByteReader& in);

// The frame after the loop end continues the loop, so interpolation across
// the loop end needs no test: a copy of the loop's first frame (forward) or
// of its last frame (ping-pong).
void writeGuardFrame(Sample& sample);

}  // namespace qz5m::song

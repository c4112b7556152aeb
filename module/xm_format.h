// The song file layout as the loader reads it, and the limits it holds songs
// to. The test fixture builder writes the same layout from these constants.
#pragma once

#include <cstdint>

namespace qz5m::song::xm {

// File header.
inline constexpr char identification[] = "Extended Module: ";  // ends with a space
inline constexpr int32_t identificationLength = 17;
inline constexpr int32_t songNameOffset = 17;
inline constexpr int32_t songNameLength = 20;
inline constexpr int32_t trackerNameOffset = 38;
inline constexpr int32_t trackerNameLength = 20;
inline constexpr int32_t versionOffset = 58;      // format version, 16 bits
inline constexpr int32_t headerSizeOffset = 60;   // H counts from here
inline constexpr uint32_t minimumHeaderSize = 20; // H, the counts, flags, speed, tempo
inline constexpr uint32_t usualHeaderSize = 276;  // ... and the 256-entry order table
inline constexpr int orderTableLength = 256;

// Versions 1.02 and 1.03 store every instrument with its sample headers
// before the patterns, and the data of all samples after them; 1.02 also
// has a shorter pattern header. Any other version word is read as 1.04.
inline constexpr uint16_t version102 = 0x0102;
inline constexpr uint16_t version103 = 0x0103;

// Patterns: a 9-byte header (8 in version 1.02, its row count a single byte
// holding rows - 1), then the packed cells.
inline constexpr int32_t patternHeaderLength = 9;
inline constexpr int32_t patternHeaderLength102 = 8;
inline constexpr uint8_t packedCell = 0x80;  // first byte: a mask of the fields that follow
inline constexpr uint8_t packedNote = 0x01;
inline constexpr uint8_t packedInstrument = 0x02;
inline constexpr uint8_t packedVolume = 0x04;
inline constexpr uint8_t packedEffect = 0x08;
inline constexpr uint8_t packedParam = 0x10;
inline constexpr uint8_t fileKeyOffNote = 97;
inline constexpr uint8_t highestInstrumentNumber = 128;

// Instruments: S, name and type, the sample count; then, with samples, the
// sample header size, keymap, envelopes and the fields up to the fade-out.
inline constexpr int32_t instrumentNameAndType = 23;
inline constexpr int32_t instrumentNameOffset = 4;    // after S
inline constexpr int32_t instrumentNameLength = 22;
inline constexpr uint32_t instrumentCountFieldsEnd = 29;   // S, name, type, sample count
inline constexpr uint32_t instrumentFieldsEnd = 241;       // ... through the fade-out
inline constexpr uint32_t usualInstrumentHeaderSize = 263; // with 22 reserved bytes

// Sample headers: 40 bytes each.
inline constexpr int32_t sampleHeaderLength = 40;
inline constexpr int32_t sampleHeaderFields = 18;  // through the reserved byte
inline constexpr int32_t sampleName = 22;
inline constexpr int32_t sampleReservedAndName = 23;
inline constexpr uint8_t sampleLoopForwardBit = 0x01;
inline constexpr uint8_t sampleLoopPingPongBit = 0x02;
inline constexpr uint8_t sampleSixteenBitBit = 0x10;
// The reserved byte 0xAD marks 8-bit data packed as 4-bit ADPCM: a table of
// 16 signed 8-bit deltas, then two 4-bit table indices per byte, low first.
inline constexpr uint8_t sampleAdpcmMark = 0xAD;
inline constexpr int32_t adpcmTableLength = 16;
// Sample data that is an Ogg stream (Vorbis-compressed samples) starts with
// this capture pattern and stream version 0, at the data's start or after a
// 4-byte length. Broken files put it a little later, or declare lengths
// that leave it after the data: it is looked for within the first bytes of
// each sample's data and of what follows an instrument's data.
inline constexpr char oggCapture[] = "OggS";  // followed by the version byte 0
inline constexpr int32_t oggCaptureLength = 4;
inline constexpr int32_t oggSearchBytes = 32;

// Limits. Songs beyond them are refused or clamped as noted.
inline constexpr int maxChannels = 32;         // more: refused (the channel table has 32)
inline constexpr int maxFilePatterns = 256;    // more: refused
inline constexpr int maxPatternRows = 256;     // more: refused
inline constexpr int32_t missingPatternRows = 64;  // a pattern the file lacks or gives 0 rows
inline constexpr int maxSongLength = 256;      // more: clamped to the order table
inline constexpr int maxInstruments = 128;     // more: the first 128 are loaded
inline constexpr int maxInstrumentSamples = 16;  // more: the first 16 are loaded
inline constexpr int maxEnvelopePoints = 12;   // more: clamped

}  // namespace qz5m::song::xm

// The MOD layout as the loader reads it (ProTracker and the trackers that
// wrote its layout with more channels, and the 15-sample Soundtracker
// files before them). All values are big-endian; lengths are in words.
#pragma once

#include <cstdint>

namespace qz5m::song::mod {

inline constexpr int32_t titleLength = 20;
// Per sample: name, length, finetune, volume, loop start, loop length.
inline constexpr int32_t sampleHeaderLength = 30;
inline constexpr int32_t sampleNameLength = 22;
inline constexpr int samplesWithSignature = 31;
inline constexpr int soundtrackerSamples = 15;
inline constexpr int32_t orderTableLength = 128;
// Title, sample headers, song length, restart byte, order table.
inline constexpr int32_t soundtrackerHeaderLength = titleLength + soundtrackerSamples * sampleHeaderLength + 2 + orderTableLength;
inline constexpr int32_t signatureOffset = titleLength + samplesWithSignature * sampleHeaderLength + 2 + orderTableLength;
inline constexpr int32_t signatureLength = 4;
inline constexpr int32_t headerLength = signatureOffset + signatureLength;
static_assert(soundtrackerHeaderLength == 600 && headerLength == 1084);

inline constexpr int rowsPerPattern = 64;
inline constexpr int32_t cellBytes = 4;
inline constexpr int maxChannels = 32;
inline constexpr int maxPatterns = 128;  // what order entries below 128 can name
inline constexpr uint8_t maxVolume = 64;
// A loop of one word or less is no loop (the trackers' idle loop).
inline constexpr uint32_t shortestLoopWords = 1;

// ProTracker's periods for finetune 0, C-1 to B-3. The notes of a MOD are
// these periods; those outside the three octaves (from other trackers)
// continue the table by halving and doubling.
inline constexpr int periodTableNotes = 36;
inline constexpr int16_t periods[periodTableNotes] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};
// C-1 is cell note 37: C-2 (428) is 49, the note that sounds at 8363 Hz.
inline constexpr int firstTableNote = 37;

// ProTracker's own period limits (B-3 and C-1): its slides stop there.
inline constexpr int32_t lowestPeriod = 113;
inline constexpr int32_t highestPeriod = 856;

// The engine's periods are four times a MOD's.
inline constexpr int32_t periodScale = 4;

}  // namespace qz5m::song::mod

// The in-memory song: patterns, instruments, samples, and the playback
// position that the sequencer and the audio output keep in the same record.
//
// Plain records in declared order. The loader is the only writer of the song
// data; containers are heap arrays allocated zero-filled with new[]/new and
// released by freeModule (xm_loader.h) with delete[]/delete.
//
// One record for every format played (XM, MOD, S3M). Each format's loader
// (module/<format>_loader.cpp) translates its spelling into one vocabulary:
// notes 1..96 in semitones from C-0, samples inside instruments (a MOD or
// S3M sample is an instrument of one sample with a keymap all 0), the
// volume column and the effect column in XM's numbering wherever a format
// means the same, so that the sequencer reads one language. Where a format
// means something else, it is said once per song: the loader points
// Module::rules at its format's rules (sequencer/format_rules.h), whose row
// and tick steps carry that format's semantics and whose named behaviours
// the shared parts consult; nothing tests the format while playing. The
// effect numbers that only some formats use (36 and up) are listed in
// sequencer/effects.h. The mixer plays every format alike: periods are
// XM's (Amiga periods four times a MOD's, or linear ones), volumes 0..64,
// and panning 0..255 with 255 the left output.
#pragma once

#include <cstdint>
#include <string>

namespace qz5m::song {

// One unpacked pattern cell; a row is a contiguous run of 5 x channelCount bytes.
struct NoteCell {
    uint8_t note;        // 0 none, 1..96 note, 255 key off (the file's 97)
    uint8_t instrument;  // 0 none, 1..128
    uint8_t volume;      // volume-column byte as stored
    uint8_t effect;
    uint8_t param;
};
static_assert(sizeof(NoteCell) == 5, "a row of cells is 5 bytes per channel");

inline constexpr uint8_t keyOffNote = 255;

struct Pattern {
    int32_t rowCount;
    NoteCell* cells;  // rowCount x channelCount, row-major
};

struct EnvelopePoint {
    uint16_t x;  // ticks from the envelope's start
    uint16_t y;  // 0..64
};

// Room for 20 points: the file fills at most 12, and the envelope stepper may
// look up to two points past the last one in use, which then reads (0, 0).
inline constexpr int envelopeCapacity = 20;
inline constexpr int envelopeFilePoints = 12;

struct Envelope {
    EnvelopePoint points[envelopeCapacity];
};

// Envelope flag bits (volumeEnvelopeFlags, panningEnvelopeFlags).
inline constexpr uint8_t envelopeOn = 0x01;
inline constexpr uint8_t envelopeSustain = 0x02;
inline constexpr uint8_t envelopeLoop = 0x04;

// Loop types of a loaded sample.
inline constexpr uint8_t loopNone = 1;
inline constexpr uint8_t loopForward = 2;
inline constexpr uint8_t loopPingPong = 4;

// Every sample is 16-bit mono once loaded; data holds length + 8 frames,
// zero beyond the decoded frames and the guard frame.
inline constexpr uint32_t sampleExtraFrames = 8;

struct Sample {
    int16_t* data;        // null when length is 0
    uint32_t length;      // frames
    uint32_t loopStart;   // 0 without a loop
    uint32_t loopLength;  // == length without a loop
    uint8_t volume;
    int8_t finetune;
    int32_t panning;      // 0..255
    uint8_t bitsPerSample;
    uint8_t loopType;     // loopNone, loopForward or loopPingPong
    int8_t relativeNote;
};

inline constexpr int instrumentSampleSlots = 16;
inline constexpr int keymapNotes = 96;

struct Instrument {
    int32_t sampleCount;                      // 0..16
    Sample* samples[instrumentSampleSlots];   // slots >= sampleCount point at emptySample
    uint8_t keymap[keymapNotes];
    Envelope volumeEnvelope;
    Envelope panningEnvelope;
    uint8_t volumePointCount;
    uint8_t panningPointCount;
    uint8_t volumeSustainPoint;
    uint8_t volumeLoopStart;
    uint8_t volumeLoopEnd;
    uint8_t panningSustainPoint;
    uint8_t panningLoopStart;
    uint8_t panningLoopEnd;
    uint8_t volumeEnvelopeFlags;
    uint8_t panningEnvelopeFlags;
    uint8_t vibratoType;
    uint8_t vibratoSweep;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
    uint16_t fadeout;  // twice the file's value, kept to 16 bits
};

// Module.flags bit 0: linear frequency table; clear: Amiga periods.
inline constexpr uint16_t linearFrequencies = 0x0001;

}  // namespace qz5m::song

namespace qz5m::mix {
struct Player;
}  // namespace qz5m::mix

namespace qz5m::seq {
struct FormatRules;
}  // namespace qz5m::seq

namespace qz5m::song {

// Runs one tick of the song a player plays (its module, channels and voices).
using TickCallback = void (*)(mix::Player& player);

// The format a song was loaded from; the variant (Module::variant) says
// which kind of it, e.g. "M.K." for a 4-channel MOD.
enum class SongFormat : uint8_t { xm, mod, s3m };
inline constexpr int variantCapacity = 24;

struct Module {
    Pattern* patterns;        // patternSlotCount entries
    Instrument* instruments;  // instrumentCount entries
    int32_t samplesToNextTick;
    int32_t samplesPerTick;
    int16_t songLength;
    int16_t restartPosition;
    int16_t channelCount;
    int32_t usedPatternCount;
    int32_t patternSlotCount;
    int16_t instrumentCount;
    uint16_t flags;
    int16_t defaultSpeed;
    int16_t defaultBpm;
    uint8_t orderTable[256];
    uint8_t initialGlobalVolume;
    int32_t globalVolume;
    uint8_t globalVolumeSlide;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t order;
    int32_t patternDelayTicks;
    int32_t nextRow;
    int32_t nextOrder;
    TickCallback tickCallback;
    SongFormat format;
    // Each channel's panning at play start (0..255, 255 the left output);
    // all 0 in XM, whose instruments set it.
    uint8_t initialPanning[32];
    // The row the next pattern starts at when the current one ends without a
    // jump or break: 0, or in XM the start of the last pattern loop that went
    // back in this pattern (songs are written around it: a loop ending on the
    // last row goes on at its start row in the next pattern).
    int32_t nextPatternRow;
    char variant[variantCapacity];  // zero-terminated; "" when the format has one kind
    // How the song's format plays; null plays as XM (records built in code).
    const seq::FormatRules* rules;
};

// "XM", "MOD", "S3M".
const char* formatName(SongFormat format);
// The format with its variant when there is one: "XM", "MOD (M.K.)".
std::string formatText(const Module& module);

// Shared placeholders: one each for the process, zero-filled, never released.
// emptySample has null data and length 0; emptyInstrument has no samples, no
// envelopes, no auto-vibrato and no fade-out.
extern Sample emptySample;
extern Instrument emptyInstrument;

}  // namespace qz5m::song

// Tiny songs made in code for the tests.
//
// XmBuilder describes a song once and gives it two ways:
//   xm()     the bytes of an XM file, for the loader;
//   module() the Module that a successful load of those bytes leaves behind,
//            built directly, so that sequencer and mixer tests do not depend
//            on the loader. It keeps every value as given, also where the
//            loader would refuse the song or clamp the value (song length,
//            restart position, channels, 0-row patterns, short headers, more
//            than 128 instruments, envelope counts and indices, loops past
//            the sample), so that tests of the sequencer's and mixer's own
//            guards can build such records. For every other song, loading
//            xm() gives exactly module() (tests/module/round_trip_test.cpp).
//            A declared sample count that differs from the samples given,
//            truncated raw sample data and raw patterns are for xm() only.
//            An instrument given more than 16 samples keeps its first 16 in
//            module(), as the loader keeps them.
//
//   auto song = XmBuilder().channels(2).order({0})
//                   .pattern(4, {{0, 0, {49, 1, 0, 0, 0}}})
//                   .instrument(InstrumentSpec::withSample(SampleSpec::sixteenBit({0, 100, 200})))
//                   .module();
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "module/song.h"
#include "module/xm_format.h"

namespace qz5m::test {

struct CellAt {
    int row;
    int channel;
    song::NoteCell cell;
};

// File loop bits of the sample type byte.
inline constexpr uint8_t fileLoopForward = song::xm::sampleLoopForwardBit;
inline constexpr uint8_t fileLoopPingPong = song::xm::sampleLoopPingPongBit;
inline constexpr uint8_t file16Bit = song::xm::sampleSixteenBitBit;

struct SampleSpec {
    // Decoded frame values: signed 16-bit for 16-bit samples, signed 8-bit for
    // 8-bit ones. The builder delta-codes them into the file.
    std::vector<int> frames;
    bool sixteenBit = true;
    uint8_t loopBits = 0;         // fileLoopForward, fileLoopPingPong or both
    uint32_t loopStart = 0;       // frames
    uint32_t loopLength = 0;      // frames
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    std::string name = "sample";  // 22 bytes in the file, cut or padded with zeros
    int8_t relativeNote = 0;

    // Raw header values in bytes, to write what a well-formed file would not.
    std::optional<uint32_t> lengthBytes;
    std::optional<uint32_t> loopStartBytes;
    std::optional<uint32_t> loopLengthBytes;
    // Stored data bytes, replacing the delta coding of frames.
    std::optional<std::vector<uint8_t>> rawData;
    // The header's reserved byte (0xAD marks ADPCM data).
    uint8_t reserved = 0;
    // 4-bit ADPCM: the delta table and one index per frame; the frames are
    // the running sums (see adpcm()).
    std::optional<std::array<int8_t, 16>> adpcmTable;
    std::vector<uint8_t> adpcmIndices;

    static SampleSpec sixteenBitFrames(std::vector<int> frames);
    static SampleSpec eightBitFrames(std::vector<int> frames);
    // An 8-bit sample stored as ADPCM: frame k is the 8-bit running sum of
    // table[indices[0..k]]; indices are packed two a byte, low nibble first.
    static SampleSpec adpcm(std::array<int8_t, 16> table, std::vector<uint8_t> indices);
    SampleSpec& loop(uint8_t bits, uint32_t start, uint32_t length);
};

struct InstrumentSpec {
    std::vector<SampleSpec> samples;
    std::string name = "instrument";  // 22 bytes in the file, cut or padded with zeros
    std::array<uint8_t, song::keymapNotes> keymap{};
    std::vector<song::EnvelopePoint> volumeEnvelope;   // at most 12 go into the file
    std::vector<song::EnvelopePoint> panningEnvelope;
    std::optional<uint8_t> volumePointCount;           // default: volumeEnvelope.size()
    std::optional<uint8_t> panningPointCount;
    uint8_t volumeFlags = 0;
    uint8_t panningFlags = 0;
    uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
    uint8_t panningSustain = 0, panningLoopStart = 0, panningLoopEnd = 0;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;                              // the file's value (the loader doubles it)

    std::optional<uint32_t> headerSize;                // default 263 with samples, 29 without
    std::optional<uint16_t> declaredSampleCount;       // default samples.size()

    static InstrumentSpec withSample(SampleSpec sample);
};

struct ModuleDeleter {
    void operator()(song::Module* module) const;
};
using OwnedModule = std::unique_ptr<song::Module, ModuleDeleter>;

class XmBuilder {
public:
    XmBuilder& name(std::string songName);
    XmBuilder& channels(int count);
    XmBuilder& speed(int ticksPerRow);
    XmBuilder& bpm(int beatsPerMinute);
    XmBuilder& linearFrequencies(bool linear);
    XmBuilder& restartPosition(int position);
    // The order list; songLength follows it unless set explicitly.
    XmBuilder& order(std::vector<uint8_t> entries);
    XmBuilder& songLength(int length);
    XmBuilder& headerSize(uint32_t size);  // default 276
    // The format version at offset 58 (default 0x0104). 0x0102 and 0x0103
    // write the older layout: instruments with their sample headers before
    // the patterns, the data of all samples after them; 0x0102 also the
    // 8-byte pattern headers.
    XmBuilder& version(uint16_t formatVersion);
    // The length every pattern header gives, its header padded to it when
    // longer than its fields (default 9, or 8 for version 0x0102).
    XmBuilder& patternHeaderLength(uint32_t length);
    // Pattern p is the p-th call of pattern() or rawPattern().
    XmBuilder& pattern(int rows, const std::vector<CellAt>& cells);
    XmBuilder& rawPattern(int rows, std::vector<uint8_t> packed);
    XmBuilder& instrument(InstrumentSpec described);

    std::vector<uint8_t> xm() const;
    // As loaded; tickCallback stays null (tests drive ticks themselves).
    OwnedModule module() const;

private:
    struct PatternSpec {
        int rows;
        std::vector<song::NoteCell> cells;      // rows x channels, when built from cells
        std::optional<std::vector<uint8_t>> packed;
    };

    std::string songName_ = "test";
    int channels_ = 1;
    int speed_ = 6;
    int bpm_ = 125;
    bool linear_ = true;
    int restart_ = 0;
    std::vector<uint8_t> order_{0};
    std::optional<int> songLength_;
    uint32_t headerSize_ = 276;
    uint16_t version_ = 0x0104;
    std::optional<uint32_t> patternHeaderLength_;
    std::vector<PatternSpec> patterns_;
    std::vector<InstrumentSpec> instruments_;
};

}  // namespace qz5m::test

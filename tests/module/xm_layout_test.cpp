// The loader reads the song layout exactly: identification, header, patterns
// and packed cells, instruments and their headers.
#include <gtest/gtest.h>

#include <cstring>

#include "module/xm_format.h"
#include "module/xm_loader.h"
#include "sequencer/sequencer.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

// Two channels, one order entry, a 4-row pattern with one full cell in row 1 channel 1, and an
// instrument with a three-frame 16-bit sample.
XmBuilder oneSampleSong()
{
    return XmBuilder().channels(2).order({0}).pattern(4, {{1, 1, {49, 1, 0x40, 0x0C, 0x20}}}).instrument(
        InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({100, -100, 300})));
}

TEST(Identification, OnlyTheExactTextIsAccepted)
{
    const std::vector<uint8_t> good = oneSampleSong().xm();
    ASSERT_TRUE(loadBytes(good));

    // Flipping the low bit at any of these positions in the identification text must make the load
    // fail.
    for (int position : {0, 9, 16}) {  // 16 is the final space
        std::vector<uint8_t> bad = good;
        bad[position] ^= 0x01;
        EXPECT_FALSE(loadBytes(bad)) << "byte " << position;
    }
    // A file cut to 16 bytes and an empty file are refused too, and afterwards no memory stream
    // may still be open.
    EXPECT_FALSE(loadBytes(std::vector<uint8_t>(good.begin(), good.begin() + 16)));
    EXPECT_FALSE(loadBytes({}));
    EXPECT_EQ(openMemoryStreams(), 0) << "the stream is closed whatever the result";
}

TEST(Identification, RefusalWritesNothingIntoTheModule)
{
    std::vector<uint8_t> bytes = oneSampleSong().xm();
    // parseModule is called directly on a value-initialised Module so that the module can be
    // compared byte by byte after the refusal.
    bytes[16] = '_';
    installMemoryStream(bytes);
    song::StreamHandle* stream = song::streamOpen("");
    song::Module module{};
    EXPECT_FALSE(song::parseModule(&module, stream));
    song::streamClose(stream);
    const song::Module zero{};
    // Every byte must still match a second value-initialised Module.
    EXPECT_EQ(std::memcmp(&module, &zero, sizeof module), 0);
}

TEST(Header, FieldsAndLoaderDefaults)
{
    // The loaded header must carry these values, with flags 0 for linear frequencies off, plus the
    // loader's defaults: global volume 64 and the sequencer's tick callback.
    const auto module = loadBytes(XmBuilder()
                                      .channels(3)
                                      .order({1, 0, 1})
                                      .restartPosition(2)
                                      .speed(7)
                                      .bpm(140)
                                      .linearFrequencies(false)
                                      .pattern(2, {})
                                      .pattern(3, {})
                                      .xm());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->songLength, 3);
    EXPECT_EQ(module->restartPosition, 2);
    EXPECT_EQ(module->channelCount, 3);
    EXPECT_EQ(module->defaultSpeed, 7);
    EXPECT_EQ(module->defaultBpm, 140);
    EXPECT_EQ(module->flags, 0);
    EXPECT_EQ(module->orderTable[0], 1);
    EXPECT_EQ(module->initialGlobalVolume, 64);
    EXPECT_EQ(module->tickCallback, &seq::sequencerTick);
    EXPECT_EQ(module->instrumentCount, 0);
    // With no instruments the instrument pointer is still non-null.
    EXPECT_NE(module->instruments, nullptr);
}

TEST(Header, LargerHeaderSizeIsSkipped)
{
    // Bytes between the order table and 60 + H are not read.
    XmBuilder song = oneSampleSong().headerSize(300);
    // The header size is set to 300, and bytes in the skipped part are overwritten; the load must
    // not change.
    std::vector<uint8_t> bytes = song.xm();
    std::fill(bytes.begin() + 336, bytes.begin() + 360, 0xEE);
    const auto module = loadBytes(bytes);
    ASSERT_TRUE(module);
    EXPECT_EQ(moduleDifference(*module, *song.module()), "");
}

TEST(Patterns, OrderNamingAMissingPatternGetsEmptyRows)
{
    // Two stored patterns; the used order names pattern 2; pattern 9 only
    // appears after songLength and does not count.
    const auto module = loadBytes(
        XmBuilder().channels(3).order({0, 2, 1, 9}).songLength(3).pattern(4, {}).pattern(5, {}).xm());
    ASSERT_TRUE(module);
    // Pattern 9 lies past songLength and is ignored, so 3 slots (0 to 2) exist with only two
    // stored; pattern 2 gets 64 rows of 3 channels, each cell five zero bytes.
    EXPECT_EQ(module->usedPatternCount, 3);
    EXPECT_EQ(module->patternSlotCount, 3);
    EXPECT_EQ(module->patterns[2].rowCount, 64);
    for (int c = 0; c < 64 * 3; ++c)
        EXPECT_EQ(std::memcmp(&module->patterns[2].cells[c], "\0\0\0\0\0", 5), 0);
}

TEST(Patterns, UnusedStoredPatternsAreKept)
{
    // Three stored patterns with one used: usedPatternCount is 1, but all three slots are kept and
    // pattern 2 keeps its 3 rows.
    const auto module = loadBytes(XmBuilder().order({0}).pattern(1, {}).pattern(2, {}).pattern(3, {}).xm());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->usedPatternCount, 1);
    EXPECT_EQ(module->patternSlotCount, 3);
    EXPECT_EQ(module->patterns[2].rowCount, 3);
}

TEST(Patterns, ZeroPackedSizeGivesEmptyRowsAndConsumesOnlyTheHeader)
{
    // Pattern 0 has no packed data; pattern 1 must be read right after its
    // 9 header bytes.
    const auto module = loadBytes(
        XmBuilder().channels(2).order({0, 1}).rawPattern(3, {}).rawPattern(1, {0x9F, 1, 2, 3, 4, 5, 0x80}).xm());
    // Pattern 0 has 3 rows and no packed data; pattern 1's mask 0x9F gives all five fields, so its
    // first cell has note 1 and parameter 5.
    ASSERT_TRUE(module);
    EXPECT_EQ(module->patterns[0].rowCount, 3);
    const song::NoteCell& c = module->patterns[1].cells[0];
    EXPECT_EQ(c.note, 1);
    EXPECT_EQ(c.param, 5);
}

TEST(Patterns, PackedAndUnpackedCells)
{
    // Row 0: 0x80 (empty, one byte), 0x9F with all five fields.
    // Row 1: an unpacked cell (note first), then a mask with only note and effect.
    const auto module = loadBytes(XmBuilder()
                                      .channels(2)
                                      .order({0})
                                      .rawPattern(2, {0x80, 0x9F, 12, 3, 0x40, 0x0F, 0x06,  //
                                                      24, 5, 0x10, 0x01, 0x02,             //
                                                      0x89, 36, 0x0A})
                                      .xm());
    ASSERT_TRUE(module);
    const song::NoteCell* cells = module->patterns[0].cells;
    // Fields run note, instrument, volume, effect, parameter; 24 lacks the high bit and starts an
    // unpacked five-byte cell, while 0x89 adds only the note bit 1 and the effect bit 8.
    const song::NoteCell expected[4] = {
        {0, 0, 0, 0, 0}, {12, 3, 0x40, 0x0F, 6}, {24, 5, 0x10, 1, 2}, {36, 0, 0, 0x0A, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&cells[i], &expected[i], 5), 0) << "cell " << i;
}

TEST(Patterns, KeyOffAndInstrumentRange)
{
    // 0x83 carries a note and an instrument, and 0x82 only an instrument.
    const auto module = loadBytes(XmBuilder()
                                      .channels(3)
                                      .order({0})
                                      .rawPattern(1, {0x83, 97, 129, 0x83, 96, 128, 0x82, 255})
                                      .xm());
    ASSERT_TRUE(module);
    const song::NoteCell* cells = module->patterns[0].cells;
    // Note 97 becomes keyOffNote and its instrument 129 reads as 0; note 96 and instrument 128 are
    // kept; instrument 255 reads as 0.
    EXPECT_EQ(cells[0].note, song::keyOffNote);
    EXPECT_EQ(cells[0].instrument, 0);
    EXPECT_EQ(cells[1].note, 96);
    EXPECT_EQ(cells[1].instrument, 128);
    EXPECT_EQ(cells[2].instrument, 0);
}

TEST(Patterns, PackedSizeDoesNotBoundDecoding)
{
    // The size field says 1, but the cells go on until the pattern is full.
    XmBuilder song = XmBuilder().channels(2).order({0}).rawPattern(1, {0x81, 5, 0x81, 6});
    std::vector<uint8_t> bytes = song.xm();
    bytes[336 + 7] = 1;
    const auto module = loadBytes(bytes);
    ASSERT_TRUE(module);
    // Decoding went on past the stated size: the second cell, note 6, was still read.
    EXPECT_EQ(module->patterns[0].cells[1].note, 6);
}

// Sets every instrument header field to a distinct value: a keymap cycling 0, 1, 2, a four-point
// volume envelope with sustain and loop, a two-point panning envelope, vibrato values and fadeout.
InstrumentSpec envelopeInstrument()
{
    InstrumentSpec ins = InstrumentSpec::withSample(SampleSpec::eightBitFrames({1, 2}));
    for (int k = 0; k < 96; ++k)
        ins.keymap[k] = static_cast<uint8_t>(k % 3);
    ins.volumeEnvelope = {{0, 64}, {10, 32}, {20, 48}, {30, 0}};
    ins.panningEnvelope = {{0, 0}, {5, 64}};
    ins.volumeFlags = song::envelopeOn | song::envelopeSustain | song::envelopeLoop;
    ins.volumeSustain = 1;
    ins.volumeLoopStart = 1;
    ins.volumeLoopEnd = 3;
    ins.panningFlags = song::envelopeOn;
    ins.vibratoType = 2;
    ins.vibratoSweep = 3;
    ins.vibratoDepth = 4;
    ins.vibratoRate = 5;
    ins.fadeout = 0x8001;  // doubled and kept to 16 bits: 2
    return ins;
}

TEST(Instruments, HeaderFields)
{
    XmBuilder song = XmBuilder().order({0}).pattern(1, {}).instrument(envelopeInstrument());
    const auto module = loadBytes(song.xm());
    ASSERT_TRUE(module);
    const song::Instrument& ins = module->instruments[0];
    EXPECT_EQ(ins.keymap[95], 95 % 3);
    EXPECT_EQ(ins.volumeEnvelope.points[3].x, 30);
    EXPECT_EQ(ins.volumeEnvelope.points[1].y, 32);
    EXPECT_EQ(ins.panningEnvelope.points[1].y, 64);
    EXPECT_EQ(ins.volumePointCount, 4);
    // The three volume flags set in envelopeInstrument come back together as 7.
    EXPECT_EQ(ins.volumeEnvelopeFlags, 7);
    EXPECT_EQ(ins.volumeLoopEnd, 3);
    EXPECT_EQ(ins.vibratoRate, 5);
    EXPECT_EQ(ins.fadeout, 2);
    EXPECT_EQ(moduleDifference(*module, *song.module()), "");
}

TEST(Instruments, EnvelopeWithFewerThanTwoPointsIsOff)
{
    InstrumentSpec ins = envelopeInstrument();
    // A one-point volume envelope and an empty panning envelope turn both envelopes off, although
    // envelopeOn was set.
    ins.volumeEnvelope = {{0, 64}};
    ins.panningEnvelope = {};
    ins.panningFlags = song::envelopeOn;
    const auto module = loadBytes(XmBuilder().order({0}).pattern(1, {}).instrument(ins).xm());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->instruments[0].volumeEnvelopeFlags, 0);
    EXPECT_EQ(module->instruments[0].panningEnvelopeFlags, 0);
}

TEST(Instruments, NoSamplesMeansEmptySlotsAndNothingAfterTheHeader)
{
    InstrumentSpec empty;
    XmBuilder song = XmBuilder().order({0}).pattern(1, {}).instrument(empty).instrument(envelopeInstrument());
    const auto module = loadBytes(song.xm());
    ASSERT_TRUE(module);
    const song::Instrument& ins = module->instruments[0];
    EXPECT_EQ(ins.sampleCount, 0);
    // Every slot points at the shared emptySample.
    for (song::Sample* slot : ins.samples)
        EXPECT_EQ(slot, &song::emptySample);
    // A sampleless instrument keeps no envelope flags and a zero keymap.
    EXPECT_EQ(ins.volumeEnvelopeFlags | ins.panningEnvelopeFlags | ins.keymap[0], 0);
    EXPECT_EQ(moduleDifference(*module, *song.module()), "") << "the next instrument starts at start + S";
}

TEST(Instruments, LargerHeaderSizeIsSkipped)
{
    InstrumentSpec ins = envelopeInstrument();
    ins.headerSize = 320;
    InstrumentSpec empty;
    empty.headerSize = 64;
    XmBuilder song = XmBuilder().order({0}).pattern(1, {}).instrument(empty).instrument(ins);
    std::vector<uint8_t> bytes = song.xm();
    // Fill the reserved bytes of both headers with noise.
    const size_t first = 336 + 9 + 1;
    // The empty instrument's 64-byte header is filled from offset 29 to its end, and the second
    // header from offset 241 to its size of 320.
    std::fill(bytes.begin() + first + 29, bytes.begin() + first + 64, 0xEE);
    std::fill(bytes.begin() + first + 64 + 241, bytes.begin() + first + 64 + 320, 0xEE);
    const auto module = loadBytes(bytes);
    ASSERT_TRUE(module);
    EXPECT_EQ(moduleDifference(*module, *song.module()), "");
}

TEST(Instruments, MoreThanSixteenSamplesKeepTheFirstSixteen)
{
    InstrumentSpec ins = envelopeInstrument();
    ins.samples.clear();
    for (int k = 0; k < 17; ++k)
        ins.samples.push_back(SampleSpec::eightBitFrames({k, k + 1}));
    const auto module = loadBytes(XmBuilder().order({0}).pattern(1, {}).instrument(ins).xm());
    ASSERT_TRUE(module);
    // Seventeen samples are stored and sixteen are kept; slot 15 holds the sixteenth sample,
    // frames 15 and 16, so its data[1] is 16 * 256.
    EXPECT_EQ(module->instruments[0].sampleCount, 16);
    EXPECT_EQ(module->instruments[0].samples[15]->data[1], 16 * 256);
}

}  // namespace
}  // namespace qz5m::test

// Unsafe values: each one is refused (null) or clamped, and nothing reads or
// writes outside the song's tables or buffers.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "module/stream.h"
#include "module/xm_loader.h"
#include "tests/module/load_reported.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

// Byte offsets of 16-bit header fields in the built file.
constexpr size_t songLengthAt = 64, restartAt = 66, channelsAt = 68, patternsAt = 70, instrumentsAt = 72;
constexpr size_t speedAt = 76, bpmAt = 78;
// Start of the first pattern in smallSong's file; by the short-header test's rule that patterns
// start at 60 + H, H is 276 here.
constexpr size_t firstPatternAt = 336;

// Low byte first, matching the file's little-endian fields.
void poke16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, so the 32-bit value is little-endian too.
void poke32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    poke16(bytes, at, static_cast<uint16_t>(value));
    poke16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// One looping 4-frame 16-bit sample, two patterns and a note in pattern 0: a small file each case
// can patch.
XmBuilder smallSong()
{
    SampleSpec s = SampleSpec::sixteenBitFrames({100, 200, 300, 400});
    s.loop(fileLoopForward, 1, 2);
    return XmBuilder().channels(2).order({0, 1}).pattern(2, {{0, 0, {49, 1, 0, 0, 0}}}).pattern(1, {}).instrument(
        InstrumentSpec::withSample(s));
}

// For a loaded module, checks its invariants; loaded or refused, checks that no memory stream is
// left open. Returns the module so cases can test it further.
LoadedModule loadChecked(const std::vector<uint8_t>& bytes)
{
    LoadedModule module = loadBytes(bytes);
    if (module) {
        EXPECT_EQ(moduleInvariantFault(*module), "");
    }
    EXPECT_EQ(openMemoryStreams(), 0);
    return module;
}

struct HeaderCase {
    const char* what;
    size_t at;
    uint16_t value;
    bool loads;
};

// A zero song length, zero channels, more than 32 channels or more than 256 stored patterns refuse
// the file; the other values load, clamped.
TEST(UnsafeHeader, RefusedOrClamped)
{
    const HeaderCase cases[] = {
        {"song length 0", songLengthAt, 0, false},
        {"song length 300", songLengthAt, 300, true},
        {"song length 65535 (negative when signed)", songLengthAt, 65535, true},
        {"restart at song length", restartAt, 2, true},
        {"restart 65535", restartAt, 65535, true},
        {"no channels", channelsAt, 0, false},
        {"33 channels", channelsAt, 33, false},
        {"257 stored patterns", patternsAt, 257, false},
        {"instrument count 65535", instrumentsAt, 65535, true},  // 128 are looked for: the missing ones are empty
    };
    for (const HeaderCase& c : cases) {
        std::vector<uint8_t> bytes = smallSong().xm();
        poke16(bytes, c.at, c.value);
        const auto module = loadChecked(bytes);
        EXPECT_EQ(module != nullptr, c.loads) << c.what;
    }

    // A song length of 300 is cut to 256, and a restart of 280 lies past that length, so it
    // becomes 0.
    std::vector<uint8_t> bytes = smallSong().xm();
    poke16(bytes, songLengthAt, 300);
    poke16(bytes, restartAt, 280);
    const auto module = loadChecked(bytes);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->songLength, 256);
    EXPECT_EQ(module->restartPosition, 0);
}

// What the song plays otherwise than its header says is told, as the engine
// plays it.
TEST(UnsafeHeader, UnusualValuesAreSaid)
{
    // Each patch must produce exactly this one repair line: both 0 and 40000 play at speed 1, and
    // a tempo of 0 plays at 1 BPM, 2.5 s a tick.
    const struct {
        size_t at;
        uint16_t value;
        std::string repair;
    } cases[] = {
        {speedAt, 0, "its speed is 0: it plays at speed 1, a row every tick"},
        {speedAt, 40000, "its speed is 40000: it plays at speed 1, a row every tick"},
        {bpmAt, 0, "its tempo is 0 BPM: it plays at 1 BPM, 2.5 s a tick"},
        {songLengthAt, 300, "its order list has 300 entries: the first 256 play"},
        {restartAt, 2, "its restart position 2 lies beyond the order list: it restarts at 0"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = smallSong().xm();
        poke16(bytes, c.at, c.value);
        const Loaded loaded = loadReported(bytes);
        ASSERT_TRUE(loaded.module) << c.repair;
        EXPECT_EQ(loaded.report.repairs, std::vector<std::string>{c.repair});
    }
    // A speed of 1 and tempos from 1 BPM play as stored.
    for (const auto& [at, value] : {std::pair{speedAt, 1}, {bpmAt, 1}, {bpmAt, 1000}}) {
        std::vector<uint8_t> bytes = smallSong().xm();
        poke16(bytes, at, static_cast<uint16_t>(value));
        EXPECT_TRUE(loadReported(bytes).report.repairs.empty()) << value;
    }
}

TEST(UnsafeHeader, ThirtyTwoChannelsLoad)
{
    // 32 channels is the most that loads; row 1, channel 31 is cell 1 × 32 + 31 = 63.
    const auto module = loadChecked(XmBuilder().channels(32).order({0}).pattern(2, {{1, 31, {1, 1, 1, 1, 1}}}).xm());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->patterns[0].cells[63].param, 1);
}

TEST(UnsafeHeader, ShortHeaderHoldsAShortOrderTable)
{
    // H = 22: two order entries, the patterns start at 60 + 22.
    const auto module = loadChecked(
        XmBuilder().order({1, 0, 1}).songLength(3).headerSize(22).pattern(3, {}).pattern(5, {}).xm());
    ASSERT_TRUE(module);
    // With H = 22 the header holds bytes 80 and 81, so orders 1 and 0 are read, and the third
    // entry reads 0 although songLength is 3.
    EXPECT_EQ(module->orderTable[0], 1);
    EXPECT_EQ(module->orderTable[1], 0);
    EXPECT_EQ(module->orderTable[2], 0) << "past the header";
    // Patterns are found right after the short header, so their row counts 3 and 5 read correctly.
    EXPECT_EQ(module->patterns[0].rowCount, 3);
    EXPECT_EQ(module->patterns[1].rowCount, 5);

    // H = 20, the smallest that holds the counts, speed and tempo: no order
    // entry is in the file, and the patterns start right after the tempo.
    const auto smallest = loadChecked(
        XmBuilder().order({1}).headerSize(20).speed(3).bpm(150).pattern(3, {}).pattern(5, {}).xm());
    // H = 20 ends at byte 80, just after the tempo at 78 and 79.
    ASSERT_TRUE(smallest);
    EXPECT_EQ(smallest->orderTable[0], 0) << "past the header";
    EXPECT_EQ(smallest->defaultSpeed, 3);
    EXPECT_EQ(smallest->defaultBpm, 150);
    EXPECT_EQ(smallest->patterns[1].rowCount, 5);
    // With H = 19 the header ends inside the tempo field, and the file is refused.
    EXPECT_FALSE(loadChecked(XmBuilder().order({0}).headerSize(19).xm())) << "counts outside the header";
    std::vector<uint8_t> bytes = smallSong().xm();
    // Overwrites H at offset 60 as a 32-bit value, and the load must refuse the file.
    poke32(bytes, 60, 0xFFFFFFF0u);  // 60 + H beyond any 32-bit position
    EXPECT_FALSE(loadChecked(bytes));
}

TEST(UnsafePatterns, RowCounts)
{
    // 0 rows: 64 empty rows, so the row step always has a row to read.
    const auto zero = loadChecked(XmBuilder().channels(2).order({1, 0}).pattern(0, {}).pattern(1, {}).xm());
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->patterns[0].rowCount, 64);
    EXPECT_EQ(zero->patterns[1].rowCount, 1);

    // 256 rows is the largest count accepted; 257 refuses the whole file.
    EXPECT_TRUE(loadChecked(XmBuilder().order({0}).pattern(256, {}).xm()));
    EXPECT_FALSE(loadChecked(XmBuilder().order({0}).pattern(257, {}).xm()));
}

TEST(UnsafeInstruments, CountAbove128LoadsTheFirst128)
{
    XmBuilder song = XmBuilder().order({0}).pattern(1, {});
    for (int i = 0; i < 130; ++i)
        song.instrument(InstrumentSpec{});
    std::vector<uint8_t> bytes = song.xm();
    // Each empty instrument is 29 bytes here; all but 3 bytes of the last two are cut, and the
    // file still loads with 128 instruments.
    bytes.resize(bytes.size() - 2 * 29 + 3);  // the last two are never read
    const auto module = loadChecked(bytes);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->instrumentCount, 128);
}

TEST(UnsafeInstruments, HeaderSizes)
{
    // S below the sample count field, with samples: the header would overlap
    // its own sample headers.
    InstrumentSpec tiny = InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({5}));
    tiny.headerSize = 28;
    // S = 28 with one sample refuses the file.
    EXPECT_FALSE(loadChecked(XmBuilder().order({0}).pattern(1, {}).instrument(tiny).xm()));

    // S = 40 with samples: the keymap and later fields are not in the file and
    // read as 0; the sample headers start at start + 40.
    InstrumentSpec cut = InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({5, 6}));
    // Every keymap entry is 3; with the keymap at offset 33, entries 0 to 6 lie inside a 40-byte
    // header and the rest read 0.
    cut.keymap.fill(3);
    cut.volumeEnvelope = {{0, 64}, {4, 0}};
    cut.volumeFlags = song::envelopeOn;
    cut.headerSize = 40;
    const auto module = loadChecked(XmBuilder().order({0}).pattern(1, {}).instrument(cut).xm());
    ASSERT_TRUE(module);
    const song::Instrument& ins = module->instruments[0];
    EXPECT_EQ(ins.keymap[0], 3) << "offset 33 is inside the header";
    EXPECT_EQ(ins.keymap[7], 0) << "offset 40 is not";
    // The envelope fields lie past offset 40, so the point count and flags read 0 although they
    // were set.
    EXPECT_EQ(ins.volumePointCount, 0);
    EXPECT_EQ(ins.volumeEnvelopeFlags, 0);
    // The sample header found at start + 40 leads to the right data: 16-bit frame 1 reads 6.
    EXPECT_EQ(ins.samples[0]->data[1], 6);
}

TEST(UnsafeInstruments, EnvelopePointCountsAndIndices)
{
    struct Case {
        const char* what;
        uint8_t count, sustain, loopStart, loopEnd;
        uint8_t flags;
        uint8_t loadedCount, loadedFlags;
    } cases[] = {
        {"13 points", 13, 0, 0, 0, song::envelopeOn, 12, song::envelopeOn},
        {"255 points", 255, 0, 0, 0, song::envelopeOn, 12, song::envelopeOn},
        {"sustain past the points", 4, 4, 0, 0, 3, 4, song::envelopeOn},
        {"loop start past the points", 4, 0, 9, 1, 5, 4, song::envelopeOn},
        {"loop end past the points", 4, 0, 1, 4, 7, 4, song::envelopeOn | song::envelopeSustain},
        {"everything in range", 4, 3, 1, 3, 7, 4, 7},
        {"loop start after loop end", 4, 0, 3, 1, 5, 4, 5},
    };
    // Counts above 12 become 12. A sustain or loop index at or past the point count clears only
    // the flag that uses it and keeps envelopeOn, while a loop start after its loop end is kept.
    // As the expected flags show, 3 is envelopeOn with envelopeSustain and 5 is envelopeOn with
    // the loop flag.
    for (const Case& c : cases) {
        InstrumentSpec ins = InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({1}));
        ins.volumeEnvelope = {{0, 64}, {2, 32}, {4, 16}, {6, 8}};
        ins.panningEnvelope = ins.volumeEnvelope;
        ins.volumePointCount = ins.panningPointCount = c.count;
        ins.volumeSustain = ins.panningSustain = c.sustain;
        ins.volumeLoopStart = ins.panningLoopStart = c.loopStart;
        ins.volumeLoopEnd = ins.panningLoopEnd = c.loopEnd;
        ins.volumeFlags = ins.panningFlags = c.flags;
        const auto module = loadChecked(XmBuilder().order({0}).pattern(1, {}).instrument(ins).xm());
        ASSERT_TRUE(module) << c.what;
        const song::Instrument& loaded = module->instruments[0];
        EXPECT_EQ(loaded.volumePointCount, c.loadedCount) << c.what;
        EXPECT_EQ(loaded.volumeEnvelopeFlags, c.loadedFlags) << c.what;
        EXPECT_EQ(loaded.panningPointCount, c.loadedCount) << c.what;
        EXPECT_EQ(loaded.panningEnvelopeFlags, c.loadedFlags) << c.what;
        // Only 4 points are written, so the 12th point stays 0 however high the stored count.
        EXPECT_EQ(loaded.volumeEnvelope.points[11].x, 0) << c.what;
    }
}

TEST(UnsafeSamples, LoopsAreKeptInsideTheSample)
{
    struct Case {
        const char* what;
        uint32_t startBytes, lengthBytes;
        uint8_t type;
        uint32_t start, length;
    } cases[] = {
        {"loop end one past the end", 4, 14, song::loopForward, 2, 6},
        {"loop end far past the end", 4, 1000, song::loopForward, 2, 6},
        {"start + length overflows 32 bits", 4, 0xFFFFFFF0u, song::loopForward, 2, 6},
        {"loop start at the end", 16, 4, song::loopNone, 0, 8},
        {"loop start far past the end", 0xFFFFFFF0u, 0xFFFFFFF0u, song::loopNone, 0, 8},
    };
    // 8 frames of 16 bits make 16 bytes, and loop fields count bytes, so 4 bytes is frame 2. An
    // end past 16 bytes, even one overflowing 32 bits, is cut to the sample end (6 frames), and a
    // start at or past the end turns the loop off with start 0 and length 8.
    for (const Case& c : cases) {
        SampleSpec s = SampleSpec::sixteenBitFrames({1, 2, 3, 4, 5, 6, 7, 8});
        s.loop(fileLoopForward, 0, 0);
        s.loopStartBytes = c.startBytes;
        s.loopLengthBytes = c.lengthBytes;
        const auto module =
            loadChecked(XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec::withSample(s)).xm());
        ASSERT_TRUE(module) << c.what;
        const song::Sample& loaded = *module->instruments[0].samples[0];
        EXPECT_EQ(loaded.loopType, c.type) << c.what;
        EXPECT_EQ(loaded.loopStart, c.start) << c.what;
        EXPECT_EQ(loaded.loopLength, c.length) << c.what;
        if (c.type == song::loopForward) {
            EXPECT_EQ(loaded.data[8], loaded.data[2]) << c.what << ": the guard frame at the end";
        }
        // The last frame is unchanged in every case.
        EXPECT_EQ(loaded.data[7], 8) << c.what;
    }
}

TEST(UnsafeSamples, LengthsBeyondTheDataKeepWhatArrived)
{
    // Claimed lengths the stream cannot deliver: the sample is the 8 frames
    // that arrived, without allocating for the claim.
    for (uint32_t claimed : {9u, 0x10000u, 0x7FFFFFFEu, 0x80000000u, 0xFFFFFFFFu}) {
        SampleSpec s = SampleSpec::eightBitFrames({1, 2, 3, 4, 5, 6, 7, 8});
        s.lengthBytes = claimed;
        // Loop start 6 with length 100 runs past the 8 frames, so the loop shrinks to the 2 left.
        s.loop(fileLoopForward, 6, 100);
        const auto module =
            loadChecked(XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec::withSample(s)).xm());
        ASSERT_TRUE(module) << claimed;
        const song::Sample& loaded = *module->instruments[0].samples[0];
        EXPECT_EQ(loaded.length, 8u) << claimed;
        EXPECT_EQ(loaded.loopStart, 6u) << claimed;
        EXPECT_EQ(loaded.loopLength, 2u) << claimed << ": the loop shrinks with the sample";
        // 8-bit frames read back scaled by 256.
        EXPECT_EQ(loaded.data[7], 8 * 256) << claimed;
    }
}

TEST(Truncation, EveryPrefixBeforeTheFirstPatternIsRefusedAndEveryLongerOneLoads)
{
    // A file that ends before its first pattern has nothing to mend; any
    // longer prefix loads with what arrived and keeps every invariant.
    const std::vector<uint8_t> bytes = smallSong().xm();
    ASSERT_TRUE(loadChecked(bytes));
    // Prefixes shorter than 336 + 9 = 345 bytes are refused and every longer one loads; each also
    // passes loadChecked's invariant and open-stream checks.
    for (size_t size = 0; size < bytes.size(); ++size) {
        const bool reachesFirstPattern = size >= firstPatternAt + 9;
        EXPECT_EQ(loadChecked(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size)) != nullptr,
                  reachesFirstPattern)
            << size << " bytes";
    }
}

TEST(Truncation, PatternCutShort)
{
    // Row 0 is full (4 unpacked cells of 5 bytes); the cut falls in row 1.
    std::vector<CellAt> cells;
    // All five fields are set in every cell, 64 rows × 4 channels.
    for (int row = 0; row < 64; ++row)
        for (int channel = 0; channel < 4; ++channel)
            cells.push_back({row, channel, {1, 2, 3, 4, 5}});
    std::vector<uint8_t> bytes = XmBuilder().channels(4).order({0}).pattern(64, cells).xm();
    // Keeps row 0's 20 bytes and 7 of row 1: channel 0's full 5 and channel 1's first 2, its note
    // and instrument.
    bytes.resize(firstPatternAt + 9 + 20 + 7);
    const auto module = loadChecked(bytes);
    ASSERT_TRUE(module);
    const song::NoteCell* loaded = module->patterns[0].cells;
    EXPECT_EQ(loaded[4].param, 5) << "row 1, channel 0 arrived whole";
    EXPECT_EQ(loaded[5].instrument, 2) << "row 1, channel 1: the fields that arrived";
    EXPECT_EQ(loaded[5].volume, 0);
    EXPECT_EQ(loaded[6].note, 0) << "after the end: empty";
    // The last of the 256 cells.
    EXPECT_EQ(loaded[255].note, 0);
}

// Callbacks that break the read contract must not make the loader use bytes
// that were never delivered.
int32_t readTooMuch(void*, int32_t count, void*) { return count + 1; }
// Reports a negative count; readTooMuch above reports one byte more than was asked for.
int32_t readNegative(void*, int32_t, void*) { return -1; }
// A non-null handle lets the load go on to reading; seek does nothing and tell always reports 0.
void* openAny(const char*) { return reinterpret_cast<void*>(1); }
void closeAny(void*) {}
void seekAny(void*, int32_t, int32_t) {}
int32_t tellZero(void*) { return 0; }

TEST(Truncation, ReadCallbackOutsideItsContract)
{
    for (song::StreamRead read : {readTooMuch, readNegative}) {
        // Installs the stubs with one broken read; an empty name is enough because openAny ignores
        // it.
        song::installStreamCallbacks(openAny, closeAny, read, seekAny, tellZero);
        EXPECT_EQ(song::loadModule(""), nullptr);
    }
}

// freeModule reports false when given null.
TEST(Release, FreeModuleOfNullIsFalse) { EXPECT_FALSE(song::freeModule(nullptr)); }

}  // namespace
}  // namespace qz5m::test

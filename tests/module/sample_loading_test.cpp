// Sample headers, 8-bit and 16-bit delta decoding, loops, guard frames and
// the 8 zero frames after each sample.
#include <gtest/gtest.h>

#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

// Builds a song with one single-row pattern and one instrument holding the given samples, so each
// test varies only the samples.
XmBuilder songWith(std::vector<SampleSpec> samples)
{
    InstrumentSpec ins;
    ins.samples = std::move(samples);
    return XmBuilder().order({0}).pattern(1, {}).instrument(ins);
}

// Loads the song and returns it; the first instrument's samples are checked.
LoadedModule load(const XmBuilder& song)
{
    // Besides loading, checks the module's invariants and compares it with the builder's own
    // module(); the module is returned even on failure so callers can ASSERT on it.
    LoadedModule module = loadBytes(song.xm());
    EXPECT_TRUE(module);
    if (module) {
        EXPECT_EQ(moduleInvariantFault(*module), "");
        EXPECT_EQ(moduleDifference(*module, *song.module()), "");
    }
    return module;
}

// Returns the sample in the given slot of the first instrument; the caller must already have
// checked that the module loaded.
const song::Sample& sample(const LoadedModule& module, int slot = 0) { return *module->instruments[0].samples[slot]; }

// Values wrap within -15000..14999 and change from frame to frame, so a misplaced frame shows; for
// example ramp(500, 37)[399] is 14763 - 15000 = -237.
std::vector<int> ramp(int frames, int scale)
{
    std::vector<int> values(frames);
    for (int k = 0; k < frames; ++k)
        values[k] = (k * scale) % 30000 - 15000;
    return values;
}

TEST(SampleLoading, SixteenBitForwardLoopInBytes)
{
    // 1,000 bytes with loop 200 + 600 bytes: frames 500, loop 100 + 300, and
    // frame 400 (just after the loop) repeats frame 100.
    SampleSpec s = SampleSpec::sixteenBitFrames(ramp(500, 37));
    // Loop start and length are given in frames; for 16-bit data the file holds them as bytes, 200
    // and 600.
    s.loop(fileLoopForward, 100, 300);
    const auto module = load(songWith({s}));
    ASSERT_TRUE(module);
    const song::Sample& loaded = sample(module);
    EXPECT_EQ(loaded.length, 500u);
    EXPECT_EQ(loaded.loopStart, 100u);
    EXPECT_EQ(loaded.loopLength, 300u);
    EXPECT_EQ(loaded.loopType, song::loopForward);
    EXPECT_EQ(loaded.data[400], loaded.data[100]);
    // The last frame inside the loop keeps its own ramp value.
    EXPECT_EQ(loaded.data[399], ramp(500, 37)[399]);
}

TEST(SampleLoading, PingPongLoopEndingAtTheSampleEnd)
{
    SampleSpec s = SampleSpec::sixteenBitFrames({5, 10, 15, 20});
    s.loop(fileLoopPingPong, 1, 3);
    const auto module = load(songWith({s}));
    ASSERT_TRUE(module);
    // The ping-pong loop ends at the last frame, so guard frame 4 repeats the last value, 20, and
    // frame 5 is the first of the zero frames.
    EXPECT_EQ(sample(module).loopType, song::loopPingPong);
    EXPECT_EQ(sample(module).data[4], 20);
    EXPECT_EQ(sample(module).data[5], 0);
}

TEST(SampleLoading, EightBitDeltasBecomeSixteenBitFrames)
{
    SampleSpec s = SampleSpec::eightBitFrames({});
    s.lengthBytes = 3;
    s.rawData = std::vector<uint8_t>{1, 1, 0xFE};  // deltas 1, 1, -2
    const auto module = load(songWith({s}));
    ASSERT_TRUE(module);
    const song::Sample& loaded = sample(module);
    EXPECT_EQ(loaded.bitsPerSample, 16);
    // The running sums of the deltas are 1, 2 and 0, and each is scaled by 256 to 16 bits.
    EXPECT_EQ(loaded.data[0], 256);
    EXPECT_EQ(loaded.data[1], 512);
    EXPECT_EQ(loaded.data[2], 0);
}

TEST(SampleLoading, DeltasWrapAroundTheSampleWidth)
{
    SampleSpec sixteen = SampleSpec::sixteenBitFrames({});
    sixteen.lengthBytes = 4;
    // The sum wraps at the sample's own width before scaling: 32767 + 1 gives -32768, and 127 + 1
    // in 8 bits gives -128, scaled to -128 * 256.
    sixteen.rawData = std::vector<uint8_t>{0xFF, 0x7F, 0x01, 0x00};  // 32767, then +1
    SampleSpec eight = SampleSpec::eightBitFrames({});
    eight.lengthBytes = 2;
    eight.rawData = std::vector<uint8_t>{0x7F, 0x01};  // 127, then +1 wraps to -128
    const auto module = load(songWith({sixteen, eight}));
    ASSERT_TRUE(module);
    EXPECT_EQ(sample(module, 0).data[1], -32768);
    EXPECT_EQ(sample(module, 1).data[1], -128 * 256);
}

TEST(SampleLoading, EightBitLoopWithGuardFrame)
{
    SampleSpec s = SampleSpec::eightBitFrames({10, 20, 30, 40, 50, 60});
    s.loop(fileLoopForward, 2, 2);
    const auto module = load(songWith({s}));
    ASSERT_TRUE(module);
    EXPECT_EQ(sample(module).data[4], 30 * 256) << "frame 4 overwritten by the loop start";
    // The guard frame at the loop end (2 + 2) takes the loop start value 30, while frame 5 keeps
    // its own value 60.
    EXPECT_EQ(sample(module).data[5], 60 * 256);
}

TEST(SampleLoading, OddSixteenBitLengthLeavesItsLastByteForTheNextSample)
{
    // 7 bytes: 3 frames; the 7th byte is where the next sample's data starts.
    SampleSpec odd = SampleSpec::sixteenBitFrames({});
    odd.lengthBytes = 7;
    odd.rawData = std::vector<uint8_t>{1, 0, 1, 0, 1, 0};
    SampleSpec next = SampleSpec::eightBitFrames({});
    next.lengthBytes = 2;
    next.rawData = std::vector<uint8_t>{9, 1, 0xEE};  // the last byte is never read
    const auto module = loadBytes(songWith({odd, next}).xm());
    ASSERT_TRUE(module);
    EXPECT_EQ(sample(module, 0).length, 3u);
    // Three delta-1 frames sum to 1, 2 and 3.
    EXPECT_EQ(sample(module, 0).data[2], 3);
    // The next sample starts at the odd sample's spare byte 9, so its deltas 9 and 1 sum to 9 and
    // 10, scaled by 256.
    EXPECT_EQ(sample(module, 1).data[0], 9 * 256);
    EXPECT_EQ(sample(module, 1).data[1], 10 * 256);
}

TEST(SampleLoading, LoopTypes)
{
    // Fields: the loop bits as stored, start and length in frames, then the expected loop type,
    // start and length; no loop loads as start 0 over all 8 frames.
    struct Case {
        uint8_t bits;
        uint32_t start, length;
        uint8_t type;
        uint32_t loadedStart, loadedLength;
    } cases[] = {
        {0, 3, 2, song::loopNone, 0, 8},                                       // no loop: whole sample
        {fileLoopForward, 3, 2, song::loopForward, 3, 2},                      //
        {fileLoopPingPong, 3, 2, song::loopPingPong, 3, 2},                    //
        {fileLoopForward | fileLoopPingPong, 3, 2, song::loopPingPong, 3, 2},  // both bits: ping-pong
        {fileLoopForward, 3, 0, song::loopNone, 0, 8},                         // empty loop: none
    };
    for (const Case& c : cases) {
        SampleSpec s = SampleSpec::sixteenBitFrames({1, 2, 3, 4, 5, 6, 7, 8});
        s.loop(c.bits, c.start, c.length);
        const auto module = load(songWith({s}));
        ASSERT_TRUE(module);
        EXPECT_EQ(sample(module).loopType, c.type) << int(c.bits);
        EXPECT_EQ(sample(module).loopStart, c.loadedStart) << int(c.bits);
        EXPECT_EQ(sample(module).loopLength, c.loadedLength) << int(c.bits);
    }
}

TEST(SampleLoading, EmptySampleHasNoDataAndReadsNothing)
{
    SampleSpec empty = SampleSpec::eightBitFrames({});
    empty.loop(fileLoopForward, 0, 4);  // a loop in no frames: none
    const auto module = loadBytes(songWith({empty, SampleSpec::sixteenBitFrames({7})}).xm());
    ASSERT_TRUE(module);
    // The empty sample has null data, and the 16-bit sample after it still reads its own first
    // frame, so the empty sample consumed no bytes.
    EXPECT_EQ(sample(module, 0).data, nullptr);
    EXPECT_EQ(sample(module, 0).loopType, song::loopNone);
    EXPECT_EQ(sample(module, 1).data[0], 7);
}

TEST(SampleLoading, HeaderFieldsAsStored)
{
    SampleSpec s = SampleSpec::sixteenBitFrames({1});
    s.volume = 80;  // not clamped
    s.finetune = -16;
    s.panning = 255;
    s.relativeNote = -12;
    const auto module = load(songWith({s}));
    ASSERT_TRUE(module);
    // XM keeps a volume of 80 as stored, while the MOD loader limits it to 64.
    EXPECT_EQ(sample(module).volume, 80);
    EXPECT_EQ(sample(module).finetune, -16);
    EXPECT_EQ(sample(module).panning, 255);
    EXPECT_EQ(sample(module).relativeNote, -12);
}

TEST(SampleLoading, LargeSampleReadInPieces)
{
    // Longer than the loader's first buffer and its read chunks.
    const auto module = load(songWith({SampleSpec::sixteenBitFrames(ramp(200000, 7)),
                                       SampleSpec::eightBitFrames(std::vector<int>(70000, -3))}));
    // The samples are 200000 16-bit frames and 70000 8-bit frames; comparing the final frame fails
    // if any piece is placed at the wrong offset.
    ASSERT_TRUE(module);
    EXPECT_EQ(sample(module, 0).data[199999], ramp(200000, 7)[199999]);
}

}  // namespace
}  // namespace qz5m::test

// The output driven by hand: the virtual device's position is moved by the
// test and the audio thread's rounds are run with refillPlayedBlocks().
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/output.h"
#include "mixer/output_buffers.h"
#include "playback_fixture.h"

namespace qz5m::mix {
namespace {

using test::blockBytes;
using test::blockFrames;
using test::ringBlocks;
using test::ticks;

// At 44100 Hz a 20 ms block is 882 frames, rounded up to a multiple of 4 that gives 884. The ring
// of 100 blocks is 88400 frames, and at 4 bytes a stereo 16-bit frame that makes 353600 bytes.
TEST(OutputGeometry, FixedSettingsGiveBlocksOf884FramesInARingOf100)
{
    EXPECT_EQ(outputGeometry.blockFrames, 884);
    EXPECT_EQ(outputGeometry.ringFrames, 88400);
    EXPECT_EQ(outputGeometry.blocks, 100);
    EXPECT_EQ(outputGeometry.rampLength, 128);
    // 1/128 is exact in binary, so comparing the float directly is sound.
    EXPECT_EQ(outputGeometry.inverseRampLength, 0.0078125f);
    EXPECT_EQ(outputGeometry.ringFrames * bytesPerFrame, 353600);
    // The mix buffer holds two floats, or 8 bytes, per frame. 707456 - 707200 leaves 256 bytes of
    // slack.
    EXPECT_EQ(outputGeometry.ringFrames * 8 + mixBufferSlack, 707456);
    // Other rates: 20 ms rounded up to a multiple of 4 frames.
    EXPECT_EQ(deriveOutputGeometry(48000, 1000).blockFrames, 960);
    // 22050 Hz gives 441 frames in 20 ms, rounded up to 444. The ring below is 50 such blocks.
    EXPECT_EQ(deriveOutputGeometry(22050, 500).blockFrames, 444);
    EXPECT_EQ(deriveOutputGeometry(22050, 500).ringFrames, 2 * 25 * 444);
}

// Both buffers are sized in stereo frames, so 1000 frames are 2000 values to check.
TEST(OutputBuffers, RingAndMixBufferAreZeroedAndTheMixBufferAligned)
{
    OutputRing ring{};
    MixBuffer buffer{};
    ASSERT_TRUE(allocateOutputRing(ring, 1000));
    ASSERT_TRUE(allocateMixBuffer(buffer, 1000));
    // The frames start at most 15 bytes into the allocation, and are pushed forward only to reach
    // a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.frames) % 16, 0u);
    EXPECT_GE(reinterpret_cast<unsigned char*>(buffer.frames), buffer.allocation);
    EXPECT_LT(reinterpret_cast<unsigned char*>(buffer.frames), buffer.allocation + 16);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(ring.samples[i], 0);
        ASSERT_EQ(buffer.frames[i], 0.0f);
    }
    releaseOutputRing(ring);
    releaseMixBuffer(buffer);
    EXPECT_EQ(ring.samples, nullptr);
    EXPECT_EQ(buffer.allocation, nullptr);
    // A count of zero or below allocates nothing and reports failure.
    EXPECT_FALSE(allocateOutputRing(ring, 0));
    EXPECT_FALSE(allocateMixBuffer(buffer, -1));
}

// The ties 0.5, 1.5, 2.5 and -2.5 go to the even neighbour, not away from zero. 0.49999997f must
// give 0, where adding a half and truncating in float would round up to 1.
TEST(Convert, RoundsToNearestTiesToEvenAndClamps)
{
    const struct {
        float in;
        int16_t out;
    } cases[] = {
        {32767.4f, 32767}, {40000.0f, 32767}, {-40000.0f, -32768}, {0.5f, 0},     {1.5f, 2},
        {-2.5f, -2},       {2.5f, 2},         {-0.5f, 0},          {-1.5f, -2},   {0.49999997f, 0},
        {32766.5f, 32766}, {-32768.4f, -32768}, {-32768.6f, -32768}, {1e30f, 32767}, {-0.0f, 0},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), -32768},  // anything but a crash
    };
    std::vector<float> in;
    for (const auto& c : cases)
        in.push_back(c.in);
    in.push_back(0.0f);  // whole frames
    // Filling with 12345 makes any value convert failed to write show up.
    std::vector<int16_t> out(in.size(), 12345);
    // The count is in frames, each a left and a right value, so it is half the number of floats.
    convert(out.data(), in.data(), static_cast<int32_t>(in.size() / 2));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(out[i], cases[i].out) << "input " << cases[i].in;
}

// Counts of zero or below, and null buffers, must leave the output untouched.
TEST(Convert, NothingHappensWithoutFramesOrBuffers)
{
    const float in[2] = {100.0f, -100.0f};
    int16_t out[2] = {7, 7};
    convert(out, in, 0);
    convert(out, in, -1);
    convert(nullptr, in, 1);
    convert(out, nullptr, 1);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 7);
}

using Output = test::PlaybackTest;

// At 125 BPM a tick is 882 frames. Ticks 0 to 100 reach frame 88200, and tick 101 at 89082 lies
// past the 88400 frames of the ring.
TEST_F(Output, FirstTicksFallOnFrames0And882And1764At125Bpm)
{
    ASSERT_TRUE(startPlayback(player()));
    // The whole ring is computed at start: 101 ticks cover its 88400 frames.
    ASSERT_EQ(ticks.frames.size(), 101u);
    EXPECT_EQ(ticks.frames[0], 0);
    EXPECT_EQ(ticks.frames[1], 882);
    EXPECT_EQ(ticks.frames[2], 1764);  // frame 880 of block 1
    for (size_t k = 0; k < ticks.frames.size(); ++k)
        ASSERT_EQ(ticks.frames[k], static_cast<int64_t>(882 * k));
    // 89082 - 88400 leaves 682 frames carried into the first refill.
    EXPECT_EQ(song()->samplesToNextTick, 882 * 101 - 88400);
    // The player's frame counter stands at the whole ring computed at start.
    EXPECT_EQ(player().frame(), 88400);
}

// The fixture's tick sets the tempo while it runs. Since frame 0 already uses 500, the next tick
// falls at 500, not 882.
TEST_F(Output, TempoSetByATickAppliesToThatTick)
{
    ticks.framesPerTick = 500;
    ASSERT_TRUE(startPlayback(player()));
    EXPECT_EQ(ticks.frames[0], 0);
    EXPECT_EQ(ticks.frames[1], 500);
    EXPECT_EQ(ticks.frames[2], 1000);
}

// A tick length of zero or below is taken as one frame, so the 88400-frame ring costs 88400 ticks.
TEST_F(Output, TickOfNoFramesStillEndsEveryBlock)
{
    ticks.framesPerTick = -3;
    ASSERT_TRUE(startPlayback(player()));
    EXPECT_EQ(ticks.frames.size(), 88400u);  // one tick per frame
    EXPECT_EQ(ticks.frames[5], 5);
}

// Start resets position, global volume and tempo, and clears every voice back to its slot index
// with step 1.
TEST_F(Output, StartPreparesTheSongTheVoicesAndTheDevice)
{
    song()->row = 7;
    song()->order = 3;
    song()->globalVolume = 2;
    player().voices[40].sample = &song::emptySample;
    ASSERT_TRUE(startPlayback(player()));
    EXPECT_EQ(song()->row, 0);
    EXPECT_EQ(song()->order, 0);
    EXPECT_EQ(song()->globalVolume, 64);
    EXPECT_EQ(song()->nextRow, -1);
    EXPECT_EQ(song()->samplesPerTick, 882);
    EXPECT_EQ(player().voices[40].sample, nullptr);
    EXPECT_EQ(player().voices[40].index, 40);
    EXPECT_EQ(player().voices[40].step, 1);

    EXPECT_TRUE(device.isOpen());
    EXPECT_TRUE(device.isLooping());
    EXPECT_EQ(device.loopBytes(), 353600u);
    const platform::WaveFormat& f = device.format();
    EXPECT_EQ(f.formatTag, platform::waveFormatPcm);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSecond, 44100u);
    // 44100 frames a second times 4 bytes a frame gives 176400.
    EXPECT_EQ(f.averageBytesPerSecond, 176400u);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.bitsPerSample, 16);
}

// stampBlock fills each block with a level that names its tick. Three laps played one block at a
// time must therefore hear ticks 0 to 299 in order.
TEST_F(Output, DevicePlaysTheBlocksInTheOrderTheTicksComputedThem)
{
    song()->tickCallback = &test::stampBlock;
    ASSERT_TRUE(startPlayback(player()));
    for (int b = 0; b < 3 * ringBlocks; ++b) {
        device.play(blockBytes);
        ASSERT_EQ(refillPlayedBlocks(), 1) << "block " << b;
    }
    const auto& played = device.recording();
    ASSERT_EQ(played.size(), static_cast<size_t>(3 * ringBlocks * blockFrames * 2));
    for (int b = 0; b < 3 * ringBlocks; ++b) {
        const int16_t want = test::blockLevel(b);
        for (int f = 0; f < blockFrames * 2; ++f)
            ASSERT_EQ(played[static_cast<size_t>(b) * blockFrames * 2 + f], want) << "block " << b << " value " << f;
    }
}

TEST_F(Output, RefillsExactlyTheBlocksTheDeviceHasLeftBehind)
{
    song()->tickCallback = &test::stampBlock;
    ASSERT_TRUE(startPlayback(player()));
    const struct {
        uint32_t play;  // bytes
        int32_t refilled;
    } steps[] = {
        {0, 0},
        {blockBytes / 2, 0},                      // still inside block 0
        {blockBytes / 2, 1},                      // block 1 plays: block 0 again
        {5 * blockBytes + blockBytes / 2, 5},     // block 6.5
        {93 * blockBytes + blockBytes / 2, 94},   // round to block 0: 6 .. 99
        {99 * blockBytes, 99},                    // block 99: 0 .. 98
        {100 * blockBytes, 0},                    // a whole lap unseen: nothing to tell
    };
    // Start computed all 100 blocks. With stampBlock one tick fills one block, so the tick count
    // follows the blocks computed.
    int32_t computed = ringBlocks;
    for (const auto& s : steps) {
        device.play(s.play);
        EXPECT_EQ(refillPlayedBlocks(), s.refilled) << "after playing " << s.play << " bytes";
        computed += s.refilled;
        EXPECT_EQ(ticks.count.load(), computed);
    }
    // The ring holds, block by block, the latest tick computed for it.
    for (int32_t b = 0; b < ringBlocks; ++b) {
        // Refills ran block 0, then 1 to 5, then 6 to 99 with ticks 100 to 199, then 0 to 98 with
        // ticks 200 to 298. Block 99 was refilled once and the others twice.
        const int32_t latest = b < 99 ? 2 * ringBlocks + b : ringBlocks + b;
        EXPECT_EQ(ringLevel(b), test::blockLevel(latest)) << "block " << b;
    }
}

// Every frame the device played, block by block of the song: heard frame i
// is frame firstFrame + i of the song, and each tick stamps one block.
void expectSongHeardInOrder(const std::vector<int16_t>& played, int64_t firstFrame)
{
    for (size_t i = 0; i < played.size(); i += 2) {
        const int64_t frame = firstFrame + static_cast<int64_t>(i / 2);
        // Integer division puts a song frame into its block, and stampBlock's tick number for that
        // block equals the block number.
        const auto tick = static_cast<int32_t>(frame / blockFrames);
        ASSERT_EQ(played[i], test::blockLevel(tick)) << "song frame " << frame << " (block " << tick << ")";
    }
}

TEST_F(Output, CounterWrapsAfterAbout6Point8HoursLoseNoBlock)
{
    constexpr uint64_t wrapBytes = uint64_t{1} << 32;  // 2^30 frames, 6.76 hours
    constexpr uint32_t ringBytes = static_cast<uint32_t>(ringBlocks) * blockBytes;
    constexpr uint64_t leadBytes = 50 * uint64_t{blockBytes};  // played before each wrap
    constexpr int acrossBlocks = 150;  // and on, more than a lap past it
    song()->tickCallback = &test::stampBlock;
    ASSERT_TRUE(startPlayback(player()));
    // 50 blocks before the first wrap the device plays frame 79624 of the
    // ring (block 90) and of the song: block 90 still holds tick 90.
    uint64_t played = wrapBytes - leadBytes;
    // The device counter is set straight to its value just before the wrap, as if all the earlier
    // bytes had been played.
    device.setPosition(static_cast<uint32_t>(played));
    // Position 79624 lies in block 90, so blocks 0 to 89 have been passed.
    EXPECT_EQ(refillPlayedBlocks(), 90);
    // Here 79624: the ring position and the song frame agree, because this is the first lap the
    // test hears.
    const int64_t firstFrame = static_cast<int64_t>(played / bytesPerFrame) % outputGeometry.ringFrames;

    for (int wrap = 1; wrap <= 3; ++wrap) {
        // Across the wrap one block at a time: 2^30 frames are not a whole
        // number of rings, so the wrapped counter alone would name another
        // block and have blocks refilled before the device played them.
        for (int step = 0; step < acrossBlocks; ++step) {
            device.play(blockBytes);
            played += blockBytes;
            ASSERT_EQ(refillPlayedBlocks(), 1) << "wrap " << wrap << " step " << step;
        }
        EXPECT_EQ(device.currentPosition(), static_cast<uint32_t>(played));
        // Whole laps unheard, up to shortly before the next wrap: the device
        // plays on where it was, so nothing is due.
        const uint64_t laps = ((wrap + 1) * wrapBytes - leadBytes - played) / ringBytes;
        device.setRecording(false);
        // Four thousand and ninety-six laps are 1448345600 bytes, which still fits the 32-bit play
        // argument.
        for (uint64_t lap = 0; lap < laps; lap += 4096) {
            const uint64_t skip = std::min<uint64_t>(4096, laps - lap) * ringBytes;
            device.play(static_cast<uint32_t>(skip));
            played += skip;
            ASSERT_EQ(refillPlayedBlocks(), 0) << "wrap " << wrap << " lap " << lap;
        }
        device.setRecording(true);
        // The remaining distance to the next wrap lies between 50 blocks and 50 blocks plus a
        // ring, so the next crossing starts the same way as the first.
        ASSERT_LT((wrap + 1) * wrapBytes - played, leadBytes + ringBytes);
        ASSERT_GE((wrap + 1) * wrapBytes - played, leadBytes);
    }
    EXPECT_EQ(device.recording().size(), static_cast<size_t>(3 * acrossBlocks * blockFrames * 2));
    // Skipped whole laps leave the ring as it was last refilled, so the recorded crossings
    // continue the song without a gap.
    expectSongHeardInOrder(device.recording(), firstFrame);
}

TEST_F(Output, FailedPositionQueryRefillsNothingUntilTheDeviceAnswersAgain)
{
    ASSERT_TRUE(startPlayback(player()));
    device.setPositionFails(true);
    device.play(3 * blockBytes);
    // While the position cannot be read, no block counts as played.
    EXPECT_EQ(refillPlayedBlocks(), 0);
    device.setPositionFails(false);
    // The first answer after the failure covers all three blocks played meanwhile.
    EXPECT_EQ(refillPlayedBlocks(), 3);
}

TEST_F(Output, StopWhenNothingPlaysIsHarmless)
{
    // Stopping with nothing playing succeeds for a module but not for null.
    EXPECT_TRUE(stopPlayback(song()));
    EXPECT_FALSE(stopPlayback(nullptr));
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(refillPlayedBlocks(), 0);
    EXPECT_FALSE(refillBusy());
}

TEST_F(Output, StopReleasesTheDeviceAndEndsRefilling)
{
    ASSERT_TRUE(startPlayback(player()));
    EXPECT_TRUE(stopPlayback(song()));
    EXPECT_FALSE(device.isOpen());
    EXPECT_FALSE(device.isLooping());
    EXPECT_EQ(device.loopData(), nullptr);
    const int32_t before = ticks.count.load();
    device.play(10 * blockBytes);
    // After stop, moving the device neither refills nor runs ticks.
    EXPECT_EQ(refillPlayedBlocks(), 0);
    EXPECT_EQ(ticks.count.load(), before);
}

TEST_F(Output, StartOnAPlayingModuleRestartsItFromTheBeginning)
{
    ASSERT_TRUE(startPlayback(player()));
    device.play(20 * blockBytes);
    refillPlayedBlocks();
    song()->row = 12;
    song()->order = 1;
    player().voices[9].sample = &song::emptySample;
    ticks.frames.clear();

    ASSERT_TRUE(startPlayback(player()));
    EXPECT_EQ(song()->row, 0);
    EXPECT_EQ(song()->order, 0);
    EXPECT_EQ(player().voices[9].sample, nullptr);
    ASSERT_FALSE(ticks.frames.empty());
    EXPECT_EQ(ticks.frames[0], 0);
    EXPECT_EQ(player().frame(), 88400);
    // Restarting reopens the loop from byte 0 with the whole ring computed again.
    EXPECT_EQ(device.currentPosition(), 0u);
    EXPECT_TRUE(device.isLooping());
}

TEST_F(Output, StartRefusesANullModuleAndLeavesPlaybackAlone)
{
    ASSERT_TRUE(startPlayback(player()));
    Player noSong;
    EXPECT_FALSE(startPlayback(noSong));
    EXPECT_TRUE(device.isLooping());
    device.play(2 * blockBytes);
    // The refused start left the earlier loop running, and its refills go on.
    EXPECT_EQ(refillPlayedBlocks(), 2);
}

TEST_F(Output, StartWithoutStreamCallbacksStopsTheEarlierPlaybackAndFails)
{
    ASSERT_TRUE(startPlayback(player()));
    song::installStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    song()->row = 5;
    // Without stream callbacks the start fails before the song is prepared, yet the earlier device
    // is closed.
    EXPECT_FALSE(startPlayback(player()));
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(song()->row, 5);  // not prepared
}

TEST_F(Output, DeviceThatDoesNotOpenLeavesTheProgramSilent)
{
    device.setOpenFails(true);
    song()->row = 5;
    EXPECT_FALSE(startPlayback(player()));
    // The song is prepared before the device opens, but no tick runs. Stop still reports success.
    EXPECT_EQ(song()->row, 0);  // prepared all the same
    EXPECT_TRUE(ticks.frames.empty());
    EXPECT_EQ(refillPlayedBlocks(), 0);  // nothing to refill
    EXPECT_TRUE(stopPlayback(song()));
}

TEST_F(Output, DeviceRefusingTheLoopFailsTheStartAndReleasesEverything)
{
    device.setPrepareFails(true);
    EXPECT_FALSE(startPlayback(player()));
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(ticks.frames.empty());  // nothing computed
    EXPECT_EQ(refillPlayedBlocks(), 0);
    device.setPrepareFails(false);
    // Once preparing works again the start succeeds, so the failed attempt released everything.
    EXPECT_TRUE(startPlayback(player()));
}

}  // namespace
}  // namespace qz5m::mix

// The audio thread itself, against the virtual device: it must refill what
// the device leaves behind, stop promptly and cleanly however soon stop
// comes, and never touch a module that freeModule has stopped. Run these
// under the thread sanitizer too.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "mixer/output.h"
#include "module/xm_loader.h"
#include "playback_fixture.h"

namespace qz5m::mix {
namespace {

using test::blockBytes;
using test::eventually;
using test::ticks;

class AudioThread : public test::PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        setAudioThreadEnabled(true);
        device.setRecording(false);
        song()->tickCallback = &test::stampBlock;
    }

    // The thread polls every 5 ms; after a few polls nothing more may come.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
};

TEST_F(AudioThread, RefillsTheBlocksTheDeviceLeavesBehindAndNoMore)
{
    ASSERT_TRUE(startPlayback(song()));
    EXPECT_EQ(ticks.count.load(), 100);
    EXPECT_EQ(refillPlayedBlocks(), 0);  // the thread's own work

    device.play(3 * blockBytes + 10 * 4);
    ASSERT_TRUE(eventually([] { return ticks.count.load() >= 103; }));
    settle();
    EXPECT_EQ(ticks.count.load(), 103);

    // Across the counter's wrap: catch up to block 30, then ten blocks on.
    device.setPosition(static_cast<uint32_t>((uint64_t{1} << 32) - 10 * uint64_t{blockBytes}));
    ASSERT_TRUE(eventually([] { return ticks.count.load() >= 130; }));
    settle();
    EXPECT_EQ(ticks.count.load(), 130);
    // The device reads on through the ring as its counter wraps, and so do
    // the refills: ten blocks played, ten refilled.
    for (int step = 0; step < 10; ++step)
        device.play(blockBytes);
    ASSERT_TRUE(eventually([] { return ticks.count.load() >= 140; }));
    settle();
    EXPECT_EQ(ticks.count.load(), 140);

    EXPECT_TRUE(stopPlayback(song()));
    EXPECT_FALSE(refillBusy());
    EXPECT_FALSE(device.isOpen());
}

TEST_F(AudioThread, ManyStartsAndStopsEachWaitForTheirThread)
{
    for (int cycle = 0; cycle < 40; ++cycle) {
        ASSERT_TRUE(startPlayback(song())) << "cycle " << cycle;
        if (cycle % 2 == 1) {
            device.play(2 * blockBytes);
            if (cycle % 4 == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(6));
        }
        // Every other cycle stops at once, before the thread may have run.
        ASSERT_TRUE(stopPlayback(song())) << "cycle " << cycle;
        ASSERT_FALSE(refillBusy());
        ASSERT_FALSE(device.isOpen());
    }
}

TEST_F(AudioThread, RestartWhilePlayingReplacesTheThread)
{
    ASSERT_TRUE(startPlayback(song()));
    device.play(5 * blockBytes);
    ASSERT_TRUE(startPlayback(song()));
    ticks.count.store(0);
    device.play(2 * blockBytes);
    ASSERT_TRUE(eventually([] { return ticks.count.load() >= 2; }));
    settle();
    EXPECT_EQ(ticks.count.load(), 2);
}

// A song whose stand-in ticks start notes on its own sample, so that every
// refill reads the module's memory.
void triggerOwnSample(song::Module* module)
{
    song::Sample* sample = module->instruments[0].samples[0];
    for (int v = 0; v < 8; ++v) {
        voices[v] = test::triggeredVoice(sample, 1, 0x40000000u * static_cast<uint32_t>(v), 60, 60);
        voices[v].position = v;
    }
    module->samplesPerTick = 300;
    ticks.count.fetch_add(1);
}

TEST_F(AudioThread, FreeModuleDuringPlaybackWaitsThenStops)
{
    std::vector<int> frames(5000);
    for (size_t k = 0; k < frames.size(); ++k)
        frames[k] = static_cast<int>(k % 2000) * 10 - 10000;
    test::OwnedModule owned = test::XmBuilder()
                                  .channels(8)
                                  .instrument(test::InstrumentSpec::withSample(
                                      test::SampleSpec::sixteenBitFrames(frames).loop(test::fileLoopForward, 100, 4000)))
                                  .module();
    owned->tickCallback = &triggerOwnSample;
    ASSERT_TRUE(startPlayback(owned.get()));

    // Keep the thread refilling, then release the song: freeModule waits for
    // the block in progress, has playback stopped, and frees.
    for (int round = 0; round < 20; ++round) {
        device.play(5 * blockBytes);
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 7)));
    }
    const int32_t before = ticks.count.load();
    EXPECT_TRUE(song::freeModule(owned.release()));  // freed: a refill from here on would read freed memory
    EXPECT_GE(ticks.count.load(), before);
    EXPECT_FALSE(device.isOpen());
    device.play(10 * blockBytes);
    settle();
    EXPECT_FALSE(refillBusy());
}

}  // namespace
}  // namespace qz5m::mix

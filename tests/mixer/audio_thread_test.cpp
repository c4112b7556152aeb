// The audio thread itself, against the virtual device: it must refill what
// the device leaves behind, stop promptly and cleanly however soon stop
// comes, and never touch a module that freeModule has stopped. Run these
// under the thread sanitizer too.
#include <chrono>
#include <thread>
#include <vector>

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
    ASSERT_TRUE(startPlayback(player()));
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

// Starts and stops at every point of the thread's life. Each stop waits out
// the thread's current poll (up to 5 ms), so the thread sanitizer's build
// (GCC's), which must see each hand-over many times, runs ten times as many
// cycles as the others.
#if defined(__SANITIZE_THREAD__)
constexpr int threadCycles = 1000;
#else
constexpr int threadCycles = 100;
#endif

// How long a cycle lets the thread run before stop comes: not at all (stop
// may come before the thread first runs), a yield, part of a poll, more
// than one.
void letTheThreadRun(int cycle)
{
    switch (cycle % 4) {
    case 0: break;
    case 1: std::this_thread::yield(); break;
    case 2: std::this_thread::sleep_for(std::chrono::microseconds(300)); break;
    case 3: std::this_thread::sleep_for(std::chrono::milliseconds(6)); break;
    }
}

// A tick with nothing to play: each start computes its ring quickly.
void silentTick(Player&) { ticks.count.fetch_add(1); }

TEST_F(AudioThread, ManyStartsAndStopsEachWaitForTheirThread)
{
    song()->tickCallback = &silentTick;
    for (int cycle = 0; cycle < threadCycles; ++cycle) {
        ASSERT_TRUE(startPlayback(player())) << "cycle " << cycle;
        if (cycle % 8 >= 4)
            device.play(2 * blockBytes);
        letTheThreadRun(cycle);
        ASSERT_TRUE(stopPlayback(song())) << "cycle " << cycle;
        ASSERT_FALSE(refillBusy());
        ASSERT_FALSE(device.isOpen());
    }
}

TEST_F(AudioThread, RestartWhilePlayingReplacesTheThread)
{
    ASSERT_TRUE(startPlayback(player()));
    device.play(5 * blockBytes);
    ASSERT_TRUE(startPlayback(player()));
    ticks.count.store(0);
    device.play(2 * blockBytes);
    ASSERT_TRUE(eventually([] { return ticks.count.load() >= 2; }));
    settle();
    EXPECT_EQ(ticks.count.load(), 2);
}

// A song whose stand-in ticks, once the audio thread refills, start notes
// on its own sample, so that every refill reads the module's memory. (The
// ring computed at start stays silent: that keeps each cycle short.)
void triggerOwnSample(Player& player)
{
    song::Module* module = player.module;
    module->samplesPerTick = 300;
    ticks.count.fetch_add(1);
    if (player.frame() < outputGeometry.ringFrames)
        return;
    song::Sample* sample = module->instruments[0].samples[0];
    for (int v = 0; v < 2; ++v) {
        player.voices[v] = test::triggeredVoice(sample, 1, 0x40000000u * static_cast<uint32_t>(v), 60, 60);
        player.voices[v].position = v;
    }
}

TEST_F(AudioThread, FreeModuleDuringPlaybackWaitsThenStops)
{
    std::vector<int> frames(5000);
    for (size_t k = 0; k < frames.size(); ++k)
        frames[k] = static_cast<int>(k % 2000) * 10 - 10000;
    const test::XmBuilder songWithASample = test::XmBuilder().channels(8).instrument(test::InstrumentSpec::withSample(
        test::SampleSpec::sixteenBitFrames(frames).loop(test::fileLoopForward, 100, 4000)));
    for (int cycle = 0; cycle < threadCycles; ++cycle) {
        test::OwnedModule owned = songWithASample.module();
        ASSERT_NE(owned, nullptr);
        owned->tickCallback = &triggerOwnSample;
        Player ownedPlayer(owned.get());
        ASSERT_TRUE(startPlayback(ownedPlayer)) << "cycle " << cycle;
        // Keep the thread refilling, then release the song: freeModule waits
        // for the block in progress, has playback stopped, and frees; a
        // refill after that would read freed memory.
        device.play((1 + cycle % 3) * blockBytes);
        letTheThreadRun(cycle);
        ASSERT_TRUE(song::freeModule(owned.release())) << "cycle " << cycle;
        ASSERT_FALSE(device.isOpen());
        ASSERT_FALSE(refillBusy());
    }
    const int32_t after = ticks.count.load();
    device.play(10 * blockBytes);
    settle();
    EXPECT_EQ(ticks.count.load(), after);
}

}  // namespace
}  // namespace qz5m::mix

// Playback on the system's own wave-out device: the ring loops on winmm,
// and the audio thread, at time-critical priority, refills what the device
// leaves behind. Whether a device exists depends on the machine (under Wine:
// on ALSA's configuration); without one, start fails and stays silent.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "mixer/output.h"
#include "platform/wave_out.h"
#include "tests/mixer/playback_fixture.h"

namespace qz5m::mix {
namespace {

using test::eventually;
using test::ticks;

bool systemDeviceOpens()
{
    platform::WaveOutDevice& device = platform::systemWaveOutDevice();
    const platform::WaveFormat format{platform::waveFormatPcm, 2, 44100, 44100 * 4, 4, 16};
    if (!device.open(format)) {
        return false;
    }
    device.close();
    return true;
}

using SystemDevicePlayback = test::SystemDevicePlaybackTest;

TEST_F(SystemDevicePlayback, TheThreadRefillsTheRingAsTheDevicePlaysAndStopEndsIt)
{
    if (!systemDeviceOpens()) {
        EXPECT_FALSE(startPlayback(player_));
        EXPECT_EQ(refillPlayedBlocks(), 0);
        EXPECT_TRUE(stopPlayback(song_.get()));
        GTEST_SKIP() << "no wave-out device: start failed and nothing plays";
    }
    ASSERT_TRUE(startPlayback(player_));
    // The whole ring (100 blocks, one tick each) is computed before the
    // device starts; every further tick is the audio thread's.
    ASSERT_TRUE(eventually([] { return ticks.count.load() >= 103; }));
    EXPECT_TRUE(stopPlayback(song_.get()));
    EXPECT_FALSE(refillBusy());
    const int32_t after = ticks.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.count.load(), after);

    // The device is free again, and a second playback starts from the top.
    ticks.count.store(0);
    ASSERT_TRUE(startPlayback(player_));
    EXPECT_GE(ticks.count.load(), 100);
    EXPECT_TRUE(stopPlayback(song_.get()));
}

}  // namespace
}  // namespace qz5m::mix

// The system's device (SDL2 audio on Linux), always on SDL's dummy or disk
// driver so that no test ever plays sound or waits on real hardware.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "mixer/output.h"
#include "playback_fixture.h"

namespace qz5m::mix {
namespace {

using test::blockFrames;
using test::eventually;
using test::ticks;

constexpr const char* driverVariable = "SDL_AUDIODRIVER";

long fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? static_cast<long>(file.tellg()) : 0;
}

class SystemDevice : public test::SystemDevicePlaybackTest {
protected:
    void TearDown() override
    {
        SystemDevicePlaybackTest::TearDown();
        unsetenv(driverVariable);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        if (!diskFile_.empty())
            std::remove(diskFile_.c_str());
    }

    std::string diskFile_;
};

TEST_F(SystemDevice, PlaysOnTheDummyDriverWhileTheThreadRefillsTheRing)
{
    setenv(driverVariable, "dummy", 1);
    ASSERT_TRUE(startPlayback(player_));
    // The device takes its 20 ms blocks in real time.
    ASSERT_TRUE(eventually([] { return ticks.count.load() >= 103; }));
    EXPECT_TRUE(stopPlayback(song_.get()));
    const int32_t after = ticks.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.count.load(), after);
}

TEST_F(SystemDevice, LoopsTheRingItWasHandedAndStopsReadingAtReset)
{
    // The process's own file: test runs side by side must not share it.
    diskFile_ = ::testing::TempDir() + "qz5m_system_device." + std::to_string(getpid()) + ".raw";
    setenv(driverVariable, "disk", 1);
    setenv("SDL_DISKAUDIOFILE", diskFile_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // about 2 KB a millisecond
    setAudioThreadEnabled(false);          // nothing refills: the ring as computed, lap after lap
    ASSERT_TRUE(startPlayback(player_));
    const long lapBytes = 88400L * 4;
    const size_t twoLaps = 2 * 88400;  // frames
    // Before the loop starts, and once it is reset, SDL writes silence.
    ASSERT_TRUE(eventually([&] { return fileBytes(diskFile_) >= 3 * lapBytes; }));
    EXPECT_TRUE(stopPlayback(song_.get()));
    const long written = fileBytes(diskFile_);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(fileBytes(diskFile_), written);

    std::ifstream file(diskFile_, std::ios::binary);
    std::vector<int16_t> written16(static_cast<size_t>(written / 2));
    file.read(reinterpret_cast<char*>(written16.data()), static_cast<std::streamsize>(written16.size() * 2));
    ASSERT_TRUE(file);
    size_t start = 0;
    while (start < written16.size() && written16[start] == 0)
        ++start;
    ASSERT_EQ(start % 2, 0u);
    ASSERT_GE(written16.size() - start, 2 * twoLaps);
    for (size_t frame = 0; frame < twoLaps; ++frame) {
        const int32_t block = static_cast<int32_t>(frame / blockFrames) % test::ringBlocks;
        ASSERT_EQ(written16[start + 2 * frame], test::blockLevel(block)) << "frame " << frame;
        ASSERT_EQ(written16[start + 2 * frame + 1], test::blockLevel(block)) << "frame " << frame;
    }
}

TEST_F(SystemDevice, WithoutADeviceStartFailsAndTheProgramGoesOnSilently)
{
    setenv(driverVariable, "qz5m-no-such-driver", 1);
    EXPECT_FALSE(startPlayback(player_));
    EXPECT_EQ(refillPlayedBlocks(), 0);
    EXPECT_TRUE(stopPlayback(song_.get()));
}

}  // namespace
}  // namespace qz5m::mix

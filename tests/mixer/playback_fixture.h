// Playback through the virtual device with stand-in tick callbacks: the
// sequencer is replaced by functions that record where ticks fall or that
// stamp each block with a level that names its tick.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/output.h"
#include "mixer/output_buffers.h"
#include "mixer/player.h"
#include "mixer/virtual_wave_out.h"
#include "mixer/voice.h"
#include "mixer_fixtures.h"
#include "module/stream.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {

inline constexpr int32_t blockFrames = mix::outputGeometry.blockFrames;
inline constexpr uint32_t blockBytes = static_cast<uint32_t>(blockFrames) * mix::bytesPerFrame;
inline constexpr int32_t ringBlocks = mix::outputGeometry.blocks;

// Start only asks that some stream callbacks are installed.
inline void* openNothing(const char*) { return nullptr; }
inline void closeNothing(void*) {}
inline int32_t readNothing(void*, int32_t, void*) { return 0; }
inline void seekNowhere(void*, int32_t, int32_t) {}
inline int32_t tellNothing(void*) { return 0; }

inline void installStandInStreams()
{
    song::installStreamCallbacks(&openNothing, &closeNothing, &readNothing, &seekNowhere, &tellNothing);
}

// What the stand-in ticks saw. Reset by the fixture.
struct TickRecord {
    std::vector<int64_t> frames;       // the player's frame at each recorded tick
    std::atomic<int32_t> count{0};     // every stand-in tick counts
    int32_t framesPerTick = 0;         // when set, ticks impose this tempo
};
inline TickRecord ticks;

inline void recordTick(mix::Player& player)
{
    ticks.frames.push_back(player.frame());
    ticks.count.fetch_add(1);
    if (ticks.framesPerTick != 0)
        player.module->samplesPerTick = ticks.framesPerTick;
}

// One tick per block, each setting voice 0 to a steady level that names the
// tick, so the ring shows which tick computed which block.
inline OwnedSample& fullScaleLoop()
{
    static OwnedSample sample(std::vector<int16_t>(64, 32767), song::loopForward, 0, 64);
    return sample;
}

inline int32_t levelTarget(int32_t tick) { return 1 + tick % 127; }

inline int16_t blockLevel(int32_t tick)
{
    const float gain = static_cast<float>(levelTarget(tick) * static_cast<double>(1.0f / 255.0f));
    const float mixed = static_cast<float>(32767 * static_cast<double>(gain));
    return static_cast<int16_t>(std::nearbyint(mixed));
}

inline void stampBlock(mix::Player& player)
{
    const int32_t tick = ticks.count.fetch_add(1);
    player.module->samplesPerTick = blockFrames;
    const int32_t target = levelTarget(tick);
    player.voices[0] = settledVoice(fullScaleLoop().get(), 0, 1, 0, target, target);
}

// Waits, without ever hanging, until condition holds; false after 10 s.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installStandInStreams();
        ticks.frames.clear();
        ticks.frames.reserve(100000);
        ticks.count.store(0);
        ticks.framesPerTick = 0;
        mix::setOutputDevice(&device);
        mix::setAudioThreadEnabled(false);
        song_ = XmBuilder().channels(2).bpm(125).module();
        song_->tickCallback = &recordTick;
        player_.module = song_.get();
    }

    void TearDown() override
    {
        mix::stopPlayback(song_.get());
        mix::setOutputDevice(nullptr);
        mix::setAudioThreadEnabled(true);
        song::installStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    song::Module* song() { return song_.get(); }
    mix::Player& player() { return player_; }

    // Ring block b as the device holds it: its first left sample.
    int16_t ringLevel(int32_t block) const
    {
        const auto* samples = static_cast<const int16_t*>(device.loopData());
        return samples[static_cast<size_t>(block) * blockFrames * 2];
    }

    mix::VirtualWaveOutDevice device;
    OwnedModule song_;
    mix::Player player_;
};

// Playback on the system's own device (whatever this build's backend plays
// on), one channel, each tick stamping its block.
class SystemDevicePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installStandInStreams();
        ticks.count.store(0);
        mix::setOutputDevice(nullptr);
        mix::setAudioThreadEnabled(true);
        song_ = XmBuilder().channels(1).module();
        song_->tickCallback = &stampBlock;
        player_.module = song_.get();
    }

    void TearDown() override
    {
        mix::stopPlayback(song_.get());
        mix::setAudioThreadEnabled(true);
        song::installStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    OwnedModule song_;
    mix::Player player_;
};

}  // namespace qz5m::test

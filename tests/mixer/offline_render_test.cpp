// Offline rendering: the sound a device is fed, the ring that start of
// playback computes and the refills behind it; on several threads the very
// same samples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/offline_render.h"
#include "mixer/output.h"
#include "playback_fixture.h"
#include "sequencer/sequencer.h"
#include "tests/support/realistic_song.h"

namespace qz5m::mix {
namespace {

using test::blockFrames;
using test::ticks;

using OfflineRender = test::PlaybackTest;

// pieces, when given, receives the frames of each call.
std::vector<int16_t> rendered(song::Module* module, int64_t frames, int32_t threads,
                              std::vector<int32_t>* pieces = nullptr)
{
    std::vector<int16_t> out;
    out.reserve(2 * static_cast<size_t>(frames));
    Player player(module);
    const bool started = renderOffline(
        player, frames,
        [&](const int16_t* samples, int32_t count) {
            out.insert(out.end(), samples, samples + 2 * static_cast<size_t>(count));
            if (pieces)
                pieces->push_back(count);
        },
        threads);
    EXPECT_TRUE(started);
    return out;
}

// The first sample where two renders of one length differ; their size if
// none.
size_t firstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

TEST_F(OfflineRender, GivesWhatTheDevicePlaysAndRestoresTheSettings)
{
    song()->tickCallback = &test::stampBlock;
    std::vector<int32_t> pieces;
    const int64_t frames = 250 * int64_t{blockFrames} + 100;
    const std::vector<int16_t> out = rendered(song(), frames, 1, &pieces);
    // Whole blocks, in several calls, and the rest of a block last.
    ASSERT_GT(pieces.size(), 2u);
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_EQ(pieces[i] % blockFrames, 0) << "call " << i;
    EXPECT_EQ(pieces.back() % blockFrames, 100);
    ASSERT_EQ(out.size(), static_cast<size_t>(2 * frames));
    for (int b = 0; b < 250; ++b)
        ASSERT_EQ(out[static_cast<size_t>(b) * blockFrames * 2], test::blockLevel(b)) << "block " << b;
    EXPECT_EQ(outputDevice(), &device);
    EXPECT_FALSE(audioThreadEnabled());
    EXPECT_FALSE(device.isOpen());
    Player noSong;
    EXPECT_FALSE(renderOffline(noSong, 10, nullptr));
}

// A tick every 700 frames, out of step with the blocks, restarts voice 0 on
// a rising ramp: frame f is ramp frame f % 700 at gain 100.
constexpr int32_t rampTickFrames = 700;
constexpr int32_t rampGain = 100;

int16_t rampFrame(int64_t frame) { return static_cast<int16_t>(40 * (frame % rampTickFrames) - 14000); }

test::OwnedSample& rampLoop()
{
    static test::OwnedSample sample = [] {
        std::vector<int16_t> frames;
        for (int32_t k = 0; k < rampTickFrames; ++k)
            frames.push_back(rampFrame(k));
        return frames;
    }();
    return sample;
}

void restartRamp(Player& player)
{
    player.module->samplesPerTick = rampTickFrames;
    player.voices[0] = test::settledVoice(rampLoop().get(), 0, 1, 0, rampGain, rampGain);
}

TEST_F(OfflineRender, EveryFrameIsMixedOnceFromItsOwnStretch)
{
    // Chunks are mixed in buffers and from recordings that earlier chunks
    // used; with helpers the first chunks are recorded and mixed from their
    // recordings. No frame may keep what was there before, no stretch be
    // mixed twice (the voice would move on twice), and the last chunk,
    // which ends inside a block, is computed to that block's end. Twelve
    // seconds: helpers share the first chunks and, after a stretch alone,
    // record into the same slots again.
    const double gain = static_cast<float>(rampGain * static_cast<double>(1.0f / 255.0f));
    const int64_t frames = 600 * int64_t{blockFrames} + 100;
    for (int32_t threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        song()->tickCallback = &restartRamp;
        const std::vector<int16_t> out = rendered(song(), frames, threads);
        ASSERT_EQ(out.size(), static_cast<size_t>(2 * frames));
        for (int64_t f = 0; f < frames; ++f) {
            const auto heard = static_cast<int16_t>(std::nearbyint(static_cast<float>(rampFrame(f) * gain)));
            ASSERT_EQ(out[2 * static_cast<size_t>(f)], heard) << "frame " << f;
            ASSERT_EQ(out[2 * static_cast<size_t>(f) + 1], heard) << "frame " << f;
        }
    }
}

TEST_F(OfflineRender, ThreadsGiveTheSameTicksOnTheSameFrames)
{
    // Ticks may run ahead of the frames delivered; compare the ticks of the
    // frames rendered.
    const int64_t frames = 500 * int64_t{blockFrames};
    const auto heard = [frames] {
        std::vector<int64_t> within;
        for (int64_t f : ticks.frames)
            if (f < frames)
                within.push_back(f);
        return within;
    };
    rendered(song(), frames, 1);
    const std::vector<int64_t> alone = heard();
    ticks.frames.clear();
    rendered(song(), frames, 3);
    EXPECT_EQ(heard(), alone);
    ASSERT_GT(alone.size(), 400u);
    EXPECT_EQ(alone[400], 400 * 882);
}

TEST_F(OfflineRender, ThreadsGiveTheSameSamplesForARealSong)
{
    test::OwnedModule real = test::realisticSongBuilder().module();
    real->tickCallback = &seq::sequencerTick;
    // Past the first ring, and not a whole number of blocks or chunks.
    const int64_t frames = 12 * int64_t{mixRate} + 123;
    const std::vector<int16_t> alone = rendered(real.get(), frames, 1);
    ASSERT_EQ(alone.size(), static_cast<size_t>(2 * frames));
    int64_t loud = 0;
    for (int16_t s : alone)
        loud += s != 0;
    EXPECT_GT(loud, frames);  // the song plays
    // More threads than cores: helpers lose their core now and then, and
    // the calling thread computes their chunks again.
    for (int32_t threads : {2, 3, 9}) {
        const std::vector<int16_t> shared = rendered(real.get(), frames, threads);
        ASSERT_EQ(shared.size(), alone.size());
        EXPECT_EQ(firstDifference(shared, alone), alone.size())
            << threads << " threads differ from sample " << firstDifference(shared, alone);
    }
}

TEST_F(OfflineRender, IsTheSoundTheDeviceIsFedFromItsRingAndRefills)
{
    test::OwnedModule real = test::realisticSongBuilder().module();
    real->tickCallback = &seq::sequencerTick;
    // Two laps of the ring and a part of a block.
    const int64_t frames = 2 * int64_t{outputGeometry.ringFrames} + 5 * int64_t{blockFrames} + 300;
    Player realPlayer(real.get());
    ASSERT_TRUE(startPlayback(realPlayer));
    std::vector<int16_t> fed;
    for (int64_t left = frames; left > 0;) {
        const auto count = static_cast<int32_t>(std::min<int64_t>(left, blockFrames));
        device.play(static_cast<uint32_t>(count) * bytesPerFrame);
        const std::vector<int16_t>& heard = device.recording();
        fed.insert(fed.end(), heard.begin(), heard.begin() + 2 * static_cast<size_t>(count));
        device.clearRecording();
        refillPlayedBlocks();
        left -= count;
    }
    stopPlayback(real.get());
    for (int32_t threads : {1, 2}) {
        const std::vector<int16_t> out = rendered(real.get(), frames, threads);
        ASSERT_EQ(out.size(), fed.size());
        EXPECT_EQ(firstDifference(out, fed), out.size())
            << threads << " threads: differs from the device from sample " << firstDifference(out, fed);
    }
}

}  // namespace
}  // namespace qz5m::mix

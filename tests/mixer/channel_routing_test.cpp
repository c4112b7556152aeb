// Channel selection and stems: a muted channel's voices are left out of the
// mix but move on exactly as if heard; each channel alone is what it adds to
// the full mix; playback changes songs on the fly from just after the block
// being played.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/channel_routing.h"
#include "mixer/offline_render.h"
#include "mixer/output.h"
#include "mixer/stem_render.h"
#include "mixer/voice.h"
#include "mixer/voice_mixer.h"
#include "playback_fixture.h"
#include "sequencer/sequencer.h"
#include "tests/support/realistic_song.h"

namespace qz5m::mix {
namespace {

using test::blockFrames;

std::vector<int16_t> sine(int frames, double period, double amplitude)
{
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        out[static_cast<size_t>(k)] = static_cast<int16_t>(std::lround(amplitude * std::sin(k * 6.283185307179586 / period)));
    return out;
}

class MutedChannels : public ::testing::Test {
protected:
    Player player_;
    const Ramp ramp_ = outputGeometry.ramp();
};

// Voices 0 and 32 play channel 0, voices 1 and 33 channel 1; one of each is
// ramping, one settled, and one ends within the run.
void loadVoices(Voice* table, song::Sample* looped, song::Sample* shortOne)
{
    for (int v = 0; v < voiceCount; ++v) {
        table[v] = Voice{};
        table[v].index = v;
        table[v].step = 1;
    }
    table[0] = test::triggeredVoice(looped, 1, 0x40000000u, 90, 40);
    table[32] = test::settledVoice(shortOne, 10, 0, 0x90000000u, 30, 70);
    table[1] = test::settledVoice(looped, 3, 0, 0xC0000000u, 100, 100);
    table[33] = test::triggeredVoice(shortOne, 2, 0, 127, 0);
    for (int v : {0, 32, 1, 33})
        table[v].index = v;
}

TEST_F(MutedChannels, AreLeftOutOfTheMixAndResumeInPlace)
{
    test::OwnedSample looped(sine(500, 37.0, 20000.0), song::loopForward, 100, 400);
    test::OwnedSample shortOne(sine(300, 11.0, 15000.0));
    constexpr int32_t frames = 700;
    Voice heardAll[voiceCount];
    loadVoices(heardAll, looped.get(), shortOne.get());
    // What channel 0 alone sounds like, and where channel 1's voices go
    // when heard.
    Voice channelZero[voiceCount];
    std::copy(heardAll, heardAll + voiceCount, channelZero);
    channelZero[1].sample = channelZero[33].sample = nullptr;
    std::vector<float> expected(2 * frames, 0.0f);
    mixVoices(ramp_, channelZero, voiceCount, expected.data(), frames);
    std::vector<float> both(2 * frames, 0.0f);
    mixVoices(ramp_, heardAll, voiceCount, both.data(), frames);

    loadVoices(player_.voices, looped.get(), shortOne.get());
    setMutedChannels(player_, 0b10);
    std::vector<float> out(2 * frames, 0.0f);
    mix(player_, out.data(), frames);
    EXPECT_EQ(out, expected);
    EXPECT_NE(out, both);
    for (int v : {0, 32, 1, 33})
        test::expectSameVoice(player_.voices[v], heardAll[v], "after a muted run, as if heard");

    // Unmuted, channel 1 goes on from where it stands.
    setMutedChannels(player_, 0);
    std::vector<float> resumed(2 * frames, 0.0f);
    mix(player_, resumed.data(), frames);
    std::vector<float> continued(2 * frames, 0.0f);
    mixVoices(ramp_, heardAll, voiceCount, continued.data(), frames);
    EXPECT_EQ(resumed, continued);
}

TEST_F(MutedChannels, ToggleFlipsOneChannelAndIgnoresOthers)
{
    EXPECT_EQ(toggleMutedChannel(player_, 3), 0b1000u);
    EXPECT_EQ(toggleMutedChannel(player_, 0), 0b1001u);
    EXPECT_EQ(toggleMutedChannel(player_, 3), 0b0001u);
    EXPECT_EQ(toggleMutedChannel(player_, 32), 0b0001u);
    EXPECT_EQ(toggleMutedChannel(player_, -1), 0b0001u);
    EXPECT_EQ(mutedChannels(player_), 0b0001u);
}

// The realistic song with its sequencer, through the virtual device.
class SongChannels : public test::PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        real_ = test::realisticSongBuilder().module();
        real_->tickCallback = &seq::sequencerTick;
        realPlayer_.module = real_.get();
    }

    std::vector<int16_t> render(int64_t frames, int32_t threads, uint32_t muted)
    {
        setMutedChannels(realPlayer_, muted);
        std::vector<int16_t> out;
        EXPECT_TRUE(renderOffline(
            realPlayer_, frames,
            [&](const int16_t* samples, int32_t count) { out.insert(out.end(), samples, samples + 2 * count); },
            threads));
        setMutedChannels(realPlayer_, 0);
        return out;
    }

    std::vector<std::vector<int16_t>> stems(int64_t frames)
    {
        std::vector<std::vector<int16_t>> out(static_cast<size_t>(real_->channelCount));
        EXPECT_TRUE(renderChannels(realPlayer_, real_->channelCount, frames,
                                   [&](int32_t channel, const int16_t* samples, int32_t count) {
                                       auto& stem = out[static_cast<size_t>(channel)];
                                       stem.insert(stem.end(), samples, samples + 2 * count);
                                   }));
        return out;
    }

    test::OwnedModule real_;
    Player realPlayer_;
};

TEST_F(SongChannels, EachChannelAloneIsItsStemAndTheStemsSumToTheMix)
{
    // Past the first ring and not a whole number of blocks.
    const int64_t frames = 5 * int64_t{mixRate} + 77;
    const std::vector<std::vector<int16_t>> stem = stems(frames);
    const std::vector<int16_t> full = render(frames, 1, 0);
    ASSERT_EQ(full.size(), static_cast<size_t>(2 * frames));
    for (int32_t c : {0, 4, 21}) {
        ASSERT_EQ(stem[static_cast<size_t>(c)].size(), full.size());
        const uint32_t allBut = ~(uint32_t{1} << c);
        EXPECT_EQ(render(frames, 1, allBut), stem[static_cast<size_t>(c)]) << "channel " << c << " solo";
        EXPECT_EQ(render(frames, 3, allBut), stem[static_cast<size_t>(c)]) << "channel " << c << " solo, 3 threads";
    }
    int64_t compared = 0;
    int worst = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        if (std::abs(full[i]) >= 32767)
            continue;
        int sum = 0;
        for (const auto& s : stem)
            sum += s[i];
        worst = std::max(worst, std::abs(sum - full[i]));
        ++compared;
    }
    EXPECT_GT(compared, frames);
    EXPECT_LE(worst, real_->channelCount) << "one unit per channel per sample at most";
}

TEST_F(SongChannels, MutingGivesTheSameSoundOnAnyNumberOfThreads)
{
    // Long enough for the offline renderer to hand chunks to helper threads.
    const int64_t frames = 12 * int64_t{mixRate} + 123;
    const uint32_t muted = 0b1010'0000'0000'0110u;
    const std::vector<int16_t> alone = render(frames, 1, muted);
    EXPECT_EQ(render(frames, 3, muted), alone);
    EXPECT_NE(render(frames, 1, 0), alone);
    // The channels heard are the sum of their stems, as the mix is.
    const std::vector<std::vector<int16_t>> stem = stems(frames);
    int worst = 0;
    for (size_t i = 0; i < alone.size(); ++i) {
        int sum = 0;
        for (size_t c = 0; c < stem.size(); ++c)
            sum += muted & (uint32_t{1} << c) ? 0 : stem[c][i];
        worst = std::max(worst, std::abs(sum - alone[i]));
    }
    EXPECT_LE(worst, real_->channelCount);
}

// The song switched to: every tick sets voice 0 to a steady negative level.
test::OwnedSample& negativeLoop()
{
    static test::OwnedSample sample(std::vector<int16_t>(64, -20000), song::loopForward, 0, 64);
    return sample;
}

void negativeStamp(Player& player)
{
    player.module->samplesPerTick = blockFrames;
    player.voices[0] = test::settledVoice(negativeLoop().get(), 0, 1, 0, 100, 100);
}

struct Switch {
    song::Module* next = nullptr;
    song::Module* left = nullptr;  // the song playing when the switch came
    int64_t frame = -1;            // the player's frame then
};

void takeNext(Player& player, void* context)
{
    auto& s = *static_cast<Switch*>(context);
    s.left = player.module;
    s.frame = player.frame();
    player.module = s.next;
    resetVoices(player);
    seq::preparePlayback(player);
}

using SongSwitch = test::PlaybackTest;

TEST_F(SongSwitch, RecomputesTheRingFromTheBlockAfterTheOneBeingPlayed)
{
    song()->tickCallback = &test::stampBlock;
    test::OwnedModule next = test::XmBuilder().channels(1).module();
    next->tickCallback = &negativeStamp;
    Switch context{next.get()};
    const PlaybackSwitch request{&takeNext, &context};
    EXPECT_FALSE(requestPlaybackSwitch(&request)) << "nothing plays";

    ASSERT_TRUE(startPlayback(player()));
    device.play(5 * test::blockBytes);
    EXPECT_EQ(refillPlayedBlocks(), 5);  // blocks 0 to 4 hold ticks 100 to 104
    ASSERT_TRUE(requestPlaybackSwitch(&request));
    EXPECT_TRUE(playbackSwitchPending());
    EXPECT_FALSE(requestPlaybackSwitch(&request)) << "one switch at a time";
    refillPlayedBlocks();
    EXPECT_FALSE(playbackSwitchPending());
    EXPECT_EQ(context.left, song());
    EXPECT_EQ(context.frame, 7 * int64_t{blockFrames}) << "the frame of the first block computed anew";

    // Block 5 is being played and block 6 may be in the device's hands: both
    // keep the old song; every other block holds the new one.
    EXPECT_EQ(ringLevel(5), test::blockLevel(5));
    EXPECT_EQ(ringLevel(6), test::blockLevel(6));
    const int16_t newLevel = static_cast<int16_t>(
        std::nearbyint(-20000 * static_cast<double>(static_cast<float>(100 * static_cast<double>(1.0f / 255.0f)))));
    for (int32_t b = 7; b < 7 + test::ringBlocks - 2; ++b)
        ASSERT_EQ(ringLevel(b % test::ringBlocks), newLevel) << "block " << b % test::ringBlocks;

    // The new song goes on from there.
    device.play(3 * test::blockBytes);
    EXPECT_EQ(refillPlayedBlocks(), 3);
    EXPECT_EQ(ringLevel(5), newLevel);
    stopPlayback(song());
    EXPECT_FALSE(requestPlaybackSwitch(&request));
}

}  // namespace
}  // namespace qz5m::mix

/*
 * Drives updateVoice through a Fixture that binds one seq::Channel to a voice slot of a Player
 * built over a song::Module. Each test sets the channel's period, volume chain, panning or trigger
 * state, then calls update with only the change flags it needs. It then compares what landed in
 * the voice (step and fraction, volume and pan targets, sample and position) and, where it
 * matters, which voice the channel now points at. Expected step pairs follow the split spelled out
 * in the linear-period test: step = hz / 44100 and fraction = (hz % 44100) × 2^32 / 44100.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "mixer/player.h"
#include "mixer/voice.h"
#include "mixer/voice_update.h"

namespace qz5m::mix {
namespace {

// A channel bound to voice `slot` with the full volume chain, centre panning
// and a period that sounds at 8363 Hz.
struct Fixture {
    // slot picks the voice that every check reads, so a test naming voice 3 or 5 must build the
    // Fixture with that slot. linear sets both the starting period and the song flag, so the two
    // agree at construction.
    explicit Fixture(int slot = 3, bool linear = true)
    {
        // Members are built before this body runs, so player.voices already exists and the pointer
        // aims into this Fixture's own player.
        channel.voice = &player.voices[slot];
        channel.volume = 64;
        channel.volumeEnvelopeValue = 64;
        channel.fadeoutVolume = 65536;
        channel.panning = 128;
        channel.panningEnvelopeValue = 32;
        channel.period = linear ? 4608 : 1712;
        module.flags = linear ? song::linearFrequencies : 0;
        module.globalVolume = 64;
        // A 1000-frame sample whose loop covers all of it, so its loop end is 1000; the trigger
        // tests compare start offsets against that end.
        sample.length = 1000;
        sample.loopLength = 1000;
    }

    // Overwrites changeFlags rather than adding to them, so each call sees exactly the flags
    // given; updateVoice may clear some of them, as the period-zero test checks afterwards.
    void update(uint8_t flags)
    {
        channel.changeFlags = flags;
        updateVoice(player, channel, sample);
    }

    seq::Channel channel{};
    song::Module module{};
    song::Sample sample{};
    // Declared after module, whose address it is built from.
    Player player{&module};
};

// With the 44100 Hz split, 8363 Hz gives step 0 and fraction 8363 × 2^32 / 44100 = 814485521, and
// 143170 Hz gives step 3 with 10870 Hz left over in the fraction. Linear mode adds the delta to
// the pitch while Amiga mode adds it to the period, so a positive delta raises one mode and lowers
// the other. Rates under 100 Hz or out of range are expected as 100 Hz, whose fraction is 9739154.
TEST(VoiceUpdate, StepFromThePeriodInBothModes)
{
    const struct {
        const char* what;
        bool linear;
        int period, delta;
        int step;
        uint32_t fraction;
    } cases[] = {
        {"linear 4608 is 8363 Hz", true, 4608, 0, 0, 814485521},
        {"a positive linear delta raises: 8860 Hz", true, 4608, 64, 0, 862889121},
        {"amiga 1712 is 8362 Hz", false, 1712, 0, 0, 814388129},
        {"amiga 100 is 143170 Hz", false, 100, 0, 3, 1058646133},
        {"50 Hz plays at 100 Hz", false, 286344, 0, 0, 9739154},
        {"a positive amiga delta lowers: 50 Hz", false, 1712, 284632, 0, 9739154},
        {"a small positive amiga delta lowers: 8285 Hz", false, 1712, 16, 0, 806888980},
        {"a negative amiga period plays at 100 Hz", false, -1712, 0, 0, 9739154},
        {"a linear rate past 32 bits plays at 100 Hz", true, -100000, 0, 0, 9739154},
        {"a very low linear rate plays at 100 Hz", true, 100000, 0, 0, 9739154},
    };
    for (const auto& c : cases) {
        Fixture f(3, c.linear);
        f.channel.period = c.period;
        f.channel.periodDelta = c.delta;
        f.update(seq::changeFrequency);
        EXPECT_EQ(f.player.voices[3].step, c.step) << c.what;
        EXPECT_EQ(f.player.voices[3].stepFraction, c.fraction) << c.what;
    }
}

// Rates of linear periods are kept once computed: every period, asked for
// the first time and again, gets the power function's own result, also at
// and past the ends of what is kept.
TEST(VoiceUpdate, LinearStepIsThePowerFunctionsForEveryPeriod)
{
    Fixture f(5, true);
    for (int pass = 0; pass < 2; ++pass) {
        // distance is split between period and delta so that both feed the rate, and the rate
        // tested is for (4608 − period) + delta. For distance −3, period is 4609 and delta is −2,
        // which again make −3.
        for (int distance = -8300; distance <= 8300; ++distance) {
            f.channel.period = 4608 - distance / 2;
            f.channel.periodDelta = distance - distance / 2;
            f.update(seq::changeFrequency);
            // The exponent takes 1/768 at float precision before widening, and the test demands
            // exact equality with this reference value.
            const double rate = 8363.0 * std::pow(2.0, distance * static_cast<double>(1.0f / 768.0f));
            // A rate of 2^31 Hz or more, or one under 100 Hz, is expected as 100 Hz.
            const uint32_t hz = rate < 2147483648.0 ? std::max(static_cast<uint32_t>(rate), 100u) : 100u;
            ASSERT_EQ(f.player.voices[5].step, static_cast<int32_t>(hz / 44100)) << "distance " << distance;
            ASSERT_EQ(f.player.voices[5].stepFraction, static_cast<uint32_t>((uint64_t{hz % 44100} << 32) / 44100))
                << "distance " << distance;
        }
    }
}

// period + periodDelta is 0 here in both modes, so the voice keeps its step and fraction, and of
// the two flags passed only changeFrequency is cleared from the channel.
TEST(VoiceUpdate, PeriodZeroKeepsTheStepAndDropsTheFrequencyBit)
{
    for (const bool linear : {true, false}) {
        Fixture f(3, linear);
        f.channel.period = 40;
        f.channel.periodDelta = -40;
        f.update(seq::changeFrequency | seq::changeVolume);
        EXPECT_EQ(f.player.voices[3].step, 1);
        EXPECT_EQ(f.player.voices[3].stepFraction, 0u);
        EXPECT_EQ(f.channel.changeFlags, seq::changeVolume);
    }
}

// volume + volumeDelta, the envelope, the fade-out and the global volume scale the voice volume
// together: 64 at every stage gives 127, and halving fade-out or global volume gives 63. The
// targets fit left = volume × panning / 255 and right = volume × (255 − panning) / 255, truncated.
// For example, 127 × 128 / 255 = 63 and 253 × 128 / 255 = 126.
TEST(VoiceUpdate, VolumeChainAndLinearPanLaw)
{
    const struct {
        const char* what;
        int volume, volumeDelta, envelope, fadeout, globalVolume, panning;
        int voiceVolume, left, right;
    } cases[] = {
        {"full volume is 127, centre gives 63/63", 64, 0, 64, 65536, 64, 128, 127, 63, 63},
        {"panning 255 is left only", 64, 0, 64, 65536, 64, 255, 127, 127, 0},
        {"panning 0 is right only", 64, 0, 64, 65536, 64, 0, 127, 0, 127},
        {"volume 127 from effect 12 is used unchanged", 127, 0, 64, 65536, 64, 128, 253, 126, 126},
        {"the tremolo offset counts", 60, 4, 64, 65536, 64, 128, 127, 63, 63},
        {"half fade-out", 64, 0, 64, 32768, 64, 128, 63, 31, 31},
        {"envelope at 0 is silent", 64, 0, 0, 65536, 64, 128, 0, 0, 0},
        {"global volume 32", 64, 0, 64, 65536, 32, 128, 63, 31, 31},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.channel.volume = c.volume;
        f.channel.volumeDelta = c.volumeDelta;
        f.channel.volumeEnvelopeValue = c.envelope;
        f.channel.fadeoutVolume = c.fadeout;
        f.module.globalVolume = c.globalVolume;
        f.channel.panning = c.panning;
        f.update(seq::changeVolume | seq::changePanning);
        EXPECT_EQ(f.player.voices[3].volume, c.voiceVolume) << c.what;
        EXPECT_EQ(f.player.voices[3].leftTarget, c.left) << c.what;
        EXPECT_EQ(f.player.voices[3].rightTarget, c.right) << c.what;
    }
}

// Without changePanning, the voice's stored panning of 255 is used rather than the channel's 128,
// so all of the volume goes left.
TEST(VoiceUpdate, VolumeAloneUsesThePanningAlreadyInTheVoice)
{
    Fixture f;
    f.player.voices[3].panning = 255;
    f.update(seq::changeVolume);
    EXPECT_EQ(f.player.voices[3].leftTarget, 127);
    EXPECT_EQ(f.player.voices[3].rightTarget, 0);
}

// The envelope moves panning by (128 − |panning − 128|) / 32 per step, truncated, over envelope −
// 32 steps, and the sum is clamped to 0..255. For example, −20 has a per-step swing of 0 and
// clamps to 0.
TEST(VoiceUpdate, EnvelopePanningIsClamped)
{
    const struct {
        int panning, envelope, result;
    } cases[] = {
        {128, 64, 255},  // 128 + 4 x 32 = 256
        {128, 0, 0},
        {128, 40, 160},
        {64, 48, 96},    // (128 - 64) / 32 = 2 per step
        {255, 0, 255},   // nothing to swing at the sides
        {255, 64, 255},
        {300, 0, 255},   // an unclamped volume-column slide: -44 / 32 = -1
        {300, 64, 255},
        {-20, 64, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.channel.panning = c.panning;
        f.channel.panningEnvelopeValue = c.envelope;
        f.update(seq::changePanning);
        EXPECT_EQ(f.player.voices[3].panning, c.result) << c.panning << " with envelope " << c.envelope;
    }
}

// A trigger on a voice with no sample keeps the channel on that voice and binds the sample. It
// also resets playing state: position comes from the start offset, the direction is forward, gains
// are zero and no ramp is pending. Offsets at or past the loop end of 1000 start at 0.
TEST(VoiceUpdate, TriggerOnAnIdleVoiceStartsItInPlace)
{
    const struct {
        int32_t startOffset;
        int position;
    } cases[] = {{0, 0}, {512, 512}, {999, 999}, {1000, 0}, {-1, 0}};  // compared unsigned with the loop end
    for (const auto& c : cases) {
        Fixture f;
        Voice& voice = f.player.voices[3];
        voice.startOffset = c.startOffset;
        voice.direction = directionBackward;
        voice.leftGain = voice.rightGain = 5000;
        voice.rampFramesLeft = 17;
        voice.positionFraction = 77;
        f.update(seq::changeTrigger);
        EXPECT_EQ(f.channel.voice, &voice);
        EXPECT_EQ(voice.sample, &f.sample);
        EXPECT_EQ(voice.position, c.position) << c.startOffset;
        EXPECT_EQ(voice.positionFraction, 0u);
        EXPECT_EQ(voice.direction, directionForward);
        EXPECT_EQ(voice.startOffset, 0);
        EXPECT_EQ(voice.leftGain, 0u);
        EXPECT_EQ(voice.rightGain, 0u);
        EXPECT_EQ(voice.rampFramesLeft, 0);
        // Voice 35 is the one slot 3 hands a sounding note to in the next test.
        EXPECT_EQ(f.player.voices[35].sample, nullptr);  // the twin is untouched
        EXPECT_EQ(f.player.voices[35].index, 35);
    }
}

// When the bound voice already has a sample, a trigger moves the channel to the other voice of the
// pair, so the old note can fade while the new one starts.
TEST(VoiceUpdate, TriggerHandsASoundingNoteToTheTwinAndBack)
{
    Fixture f;
    song::Sample first{};
    first.length = first.loopLength = 50000;
    Voice& primary = f.player.voices[3];
    Voice& twin = f.player.voices[35];
    primary.sample = &first;
    primary.position = 300;
    primary.step = 2;
    primary.leftGain = primary.rightGain = 63 * 256;
    primary.volume = 127;
    primary.leftTarget = primary.rightTarget = 63;
    primary.startOffset = 256;  // written by a sample offset on the new note's row

    // All four flags are set together, so the new voice gets volume, panning and frequency in the
    // same call as the trigger.
    const uint8_t noteFlags = seq::changeTrigger | seq::changeVolume | seq::changePanning | seq::changeFrequency;
    f.update(noteFlags);
    // The outgoing voice fades out with its sample, position and gains.
    EXPECT_EQ(f.channel.voice, &twin);
    EXPECT_EQ(primary.sample, &first);
    EXPECT_EQ(primary.position, 300);
    EXPECT_EQ(primary.step, 2);
    EXPECT_EQ(primary.leftGain, 63u * 256);
    // Targets drop to 0 while the gains stay at 63 × 256, so the old note falls from where it was
    // instead of being cut off.
    EXPECT_EQ(primary.volume, 0);
    EXPECT_EQ(primary.leftTarget, 0);
    EXPECT_EQ(primary.rightTarget, 0);
    EXPECT_EQ(primary.index, 3);
    // The twin carries the copy's start offset into the new note.
    EXPECT_EQ(twin.index, 35);
    EXPECT_EQ(twin.sample, &f.sample);
    // The start offset is read from voice 3, where it was written, and applied to voice 35.
    EXPECT_EQ(twin.position, 256);
    // The new voice starts at zero gain with target 63; its fraction is the 8363 Hz value from the
    // step test.
    EXPECT_EQ(twin.leftGain, 0u);
    EXPECT_EQ(twin.leftTarget, 63);
    EXPECT_EQ(twin.stepFraction, 814485521u);

    // The next note moves back, overwriting the voice that was fading.
    f.update(noteFlags);
    EXPECT_EQ(f.channel.voice, &primary);
    EXPECT_EQ(primary.index, 3);
    EXPECT_EQ(primary.sample, &f.sample);
    EXPECT_EQ(primary.position, 0);
    EXPECT_EQ(primary.leftTarget, 63);
    EXPECT_EQ(twin.sample, &f.sample);
    EXPECT_EQ(twin.leftTarget, 0);
    EXPECT_EQ(twin.index, 35);
}

// Rewind resets position, fraction and start offset but keeps the sample and the direction; a
// voice with no sample is left without one.
TEST(VoiceUpdate, RewindKeepsTheSample)
{
    Fixture f;
    Voice& voice = f.player.voices[3];
    f.update(seq::changeRewind);  // idle: stays idle
    EXPECT_EQ(voice.sample, nullptr);

    song::Sample playing{};
    voice.sample = &playing;
    voice.position = 700;
    voice.positionFraction = 99;
    voice.startOffset = 512;
    voice.direction = directionBackward;
    f.update(seq::changeRewind);
    EXPECT_EQ(voice.sample, &playing);
    // Position goes to 0, not to the stored start offset of 512.
    EXPECT_EQ(voice.position, 0);
    EXPECT_EQ(voice.positionFraction, 0u);
    EXPECT_EQ(voice.startOffset, 0);
    EXPECT_EQ(voice.direction, directionBackward);
}

// Calls updateVoice directly so that song::emptySample is bound instead of the fixture's sample;
// the pending offset of 256 is not applied.
TEST(VoiceUpdate, TriggerWithTheEmptySampleStartsAtFrameZero)
{
    Fixture f;
    f.player.voices[3].startOffset = 256;
    f.channel.changeFlags = seq::changeTrigger;
    updateVoice(f.player, f.channel, song::emptySample);
    EXPECT_EQ(f.player.voices[3].sample, &song::emptySample);
    EXPECT_EQ(f.player.voices[3].position, 0);
}

}  // namespace
}  // namespace qz5m::mix

/*
 * Tests the fast voice mixer mix() on voices of the fixture's player. Hand-built cases pin exact
 * floats for plain playback, sample ends, forward and ping-pong loops, gain ramps, a zero step and
 * reads before frame 0. A randomised test then runs mix(), the ReferenceMixer and advanceVoices()
 * side by side on the same voices. It needs identical output bits and identical voice registers
 * after every call, and between calls it changes targets and starts notes on all three copies
 * alike, as ticks would.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/player.h"
#include "mixer/voice.h"
#include "mixer/voice_mixer.h"
#include "mixer_fixtures.h"
#include "reference_mixer.h"

namespace qz5m::mix {
namespace {

using test::OwnedSample;
using test::settledVoice;
using test::triggeredVoice;

// Float 1/255 widened to double, so expected levels use 1/255 as a float holds it.
constexpr double inverse255 = static_cast<double>(1.0f / 255.0f);
constexpr uint32_t halfFrame = 0x80000000u;

float level(double gain) { return static_cast<float>(gain * inverse255); }

class VoiceMixer : public ::testing::Test {
protected:
    // Mixes into a zeroed interleaved buffer, so the result holds this call's contribution alone.
    std::vector<float> mixed(int32_t frames)
    {
        std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
        mix(player_, out.data(), frames);
        return out;
    }

    Player player_;
    Voice (&voices)[voiceCount] = player_.voices;
};

TEST_F(VoiceMixer, ZeroOrNegativeFramesChangeNothing)
{
    OwnedSample sample({100, 200, 300, 400});
    voices[3] = triggeredVoice(sample.get(), 1, 0, 63, 63);
    const Voice before = voices[3];
    std::vector<float> out(8, 1.5f);
    mix(player_, out.data(), 0);
    mix(player_, out.data(), -7);
    EXPECT_EQ(out, std::vector<float>(8, 1.5f));
    test::expectSameVoice(voices[3], before, "after empty calls");
}

TEST_F(VoiceMixer, StepOneGivesTheSampleValuesTimesTheGains)
{
    const std::vector<int16_t> frames = {1000, -2000, 3000, -32768, 32767, 5, -5, 0, 1234};
    OwnedSample sample(frames);
    // Step exactly 1 with no fraction gives an interpolation weight of 0, so each frame is one
    // sample times its side's level; equal gains and targets leave no ramp.
    voices[0] = settledVoice(sample.get(), 0, 1, 0, 200, 55);
    const auto out = mixed(9);  // four pairs and a lone last frame
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(out[2 * k], static_cast<float>(frames[k] * static_cast<double>(level(200)))) << k;
        EXPECT_EQ(out[2 * k + 1], static_cast<float>(frames[k] * static_cast<double>(level(55)))) << k;
    }
}

TEST_F(VoiceMixer, SampleWithoutLoopSoundsExactlyItsLength)
{
    std::vector<int16_t> frames(37);
    for (int k = 0; k < 37; ++k)
        frames[k] = static_cast<int16_t>(100 + k);
    OwnedSample sample(frames);
    voices[5] = settledVoice(sample.get(), 0, 1, 0, 127, 127);
    const auto out = mixed(50);
    // Frames hold 100 + k, never 0, so nonzero output marks exactly the frames the sample sounded.
    for (int k = 0; k < 50; ++k)
        EXPECT_EQ(out[2 * k] != 0.0f, k < 37) << k;
    EXPECT_EQ(voices[5].sample, nullptr);
    EXPECT_EQ(voices[5].position, 0);
    EXPECT_EQ(voices[5].positionFraction, 0u);
}

TEST_F(VoiceMixer, EmptySampleMixesNothingAndFallsIdle)
{
    // A triggered voice on the empty sample must produce only zeros and free itself within the
    // call.
    voices[7] = triggeredVoice(&song::emptySample, 0, 814485521, 63, 63);
    const auto out = mixed(16);
    EXPECT_EQ(out, std::vector<float>(32, 0.0f));
    EXPECT_EQ(voices[7].sample, nullptr);
}

TEST_F(VoiceMixer, ForwardLoopRepeatsFromTheLoopStart)
{
    std::vector<int16_t> frames(40);
    for (int k = 0; k < 40; ++k)
        frames[k] = static_cast<int16_t>(1000 + 10 * k);
    OwnedSample sample(frames, song::loopForward, 10, 20);
    voices[0] = settledVoice(sample.get(), 0, 1, 0, 255, 255);
    const auto out = mixed(100);
    for (int k = 0; k < 100; ++k) {
        // Frames 0..29 play once, then 10..29 repeat; after 100 frames the voice stands 70 frames
        // past 30, at 10 + 70 % 20 = 20.
        const int frame = k < 30 ? k : 10 + (k - 30) % 20;
        EXPECT_EQ(out[2 * k], static_cast<float>(frames[frame] * static_cast<double>(level(255)))) << k;
    }
    EXPECT_EQ(voices[0].position, 10 + 70 % 20);
}

TEST_F(VoiceMixer, ForwardLoopEnteredFromBeyondItsEndWrapsBackInside)
{
    // Past the loop end the sample plays to its end, then wraps into the loop.
    OwnedSample sample(std::vector<int16_t>(100, 1), song::loopForward, 10, 20);
    // Fifty frames from 50 land exactly on length 100, where the wrap subtracts the loop length
    // four times.
    voices[0] = settledVoice(sample.get(), 50, 1, 0, 10, 10);
    mixed(50);
    EXPECT_EQ(voices[0].position, 20);  // 100 - 4 * 20
}

TEST_F(VoiceMixer, PingPongMirrorsAtBothEnds)
{
    OwnedSample sample(std::vector<int16_t>(20, 100), song::loopPingPong, 4, 8);
    const struct {
        const char* name;
        int32_t position;
        int32_t direction;
        int32_t frames;
        int32_t wantPosition;
        uint32_t wantFraction;
        int32_t wantDirection;
    } cases[] = {
        // 10.0, 11.5, then 13.0 overshoots the end 12 by 1: 24 - 13 - 2^-32.
        {"at the loop end", 10, directionForward, 2, 10, 0xFFFFFFFFu, directionBackward},
        // 5.0, then 3.5 lies 0.5 before the start 4: 8 - 3.5 - 2^-32.
        {"at the loop start", 5, directionBackward, 1, 4, 0x7FFFFFFFu, directionForward},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Step of 1.5 frames per frame, starting on a whole frame.
        voices[0] = settledVoice(sample.get(), c.position, 1, halfFrame, 63, 63);
        voices[0].direction = c.direction;
        mixed(c.frames);
        EXPECT_EQ(voices[0].position, c.wantPosition);
        EXPECT_EQ(voices[0].positionFraction, c.wantFraction);
        EXPECT_EQ(voices[0].direction, c.wantDirection);
    }
}

TEST_F(VoiceMixer, TriggerRampRisesFromSilenceAndLandsOnTheTargets)
{
    OwnedSample sample(std::vector<int16_t>(64, 10000), song::loopForward, 0, 64);
    voices[0] = triggeredVoice(sample.get(), 1, 0, 63, 63);
    // A 128-frame ramp from 0 to 63 climbs 63 / 255 / 128 per frame; the expected values
    // accumulate it in double, as the reference does.
    const float increment = static_cast<float>(63 * inverse255 * (1.0 / 128));

    // The first 64 frames cover half the ramp, and a gain of 0 makes frame 0 silent.
    const auto first = mixed(64);
    EXPECT_EQ(first[0], 0.0f);
    double gain = 0.0;
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(first[2 * k], static_cast<float>(10000 * gain)) << k;
        gain += increment;
    }
    EXPECT_EQ(voices[0].leftRampStep, increment);
    EXPECT_EQ(voices[0].rampFramesLeft, 64);
    // The gain written back is the accumulated level in 8.8 fixed point, rounded.
    EXPECT_EQ(voices[0].leftGain, static_cast<uint32_t>(std::llrint(gain * 255.0 * 256.0)));

    // The second half ends the ramp, snapping the gains to 63 × 256 and clearing the steps.
    mixed(64);
    EXPECT_EQ(voices[0].leftGain, 63u * 256u);
    EXPECT_EQ(voices[0].rightGain, 63u * 256u);
    EXPECT_EQ(voices[0].rampFramesLeft, 0);
    EXPECT_EQ(voices[0].leftRampStep, 0.0f);
}

TEST_F(VoiceMixer, RampCutByTheCallEndContinuesUnlessATargetChanges)
{
    OwnedSample sample(std::vector<int16_t>(64, 10000), song::loopForward, 0, 64);
    voices[0] = triggeredVoice(sample.get(), 1, 0, 63, 63);
    mixed(50);
    const float stepBefore = voices[0].leftRampStep;
    mixed(30);
    // 80 of the 128 ramp frames are used, so 48 remain, with the step unchanged because the
    // targets did not change.
    EXPECT_EQ(voices[0].rampFramesLeft, 48);
    EXPECT_EQ(voices[0].leftRampStep, stepBefore);

    // A new target starts a full ramp from wherever the gain stands.
    const uint32_t gainNow = voices[0].leftGain;
    voices[0].leftTarget = 100;
    mixed(10);
    EXPECT_EQ(voices[0].leftTargetSeen, 100);
    EXPECT_EQ(voices[0].rampFramesLeft, 118);
    const int32_t change = 100 - static_cast<int32_t>(gainNow / 256);
    EXPECT_EQ(voices[0].leftRampStep, static_cast<float>(change * inverse255 * (1.0 / 128)));
    const int32_t rightChange = 63 - static_cast<int32_t>(gainNow / 256);  // both sides ramped alike
    EXPECT_EQ(voices[0].rightRampStep, static_cast<float>(rightChange * inverse255 * (1.0 / 128)));
}

TEST_F(VoiceMixer, HandedOverVoiceFadesToSilenceAndKeepsMoving)
{
    OwnedSample sample(std::vector<int16_t>(1000, 20000), song::loopForward, 0, 1000);
    voices[32] = settledVoice(sample.get(), 0, 1, 0, 63, 63);
    // Targets of 0 make a 128-frame fade to silence.
    voices[32].leftTarget = voices[32].rightTarget = 0;
    const auto fade = mixed(128);
    EXPECT_GT(fade[0], 0.0f);
    EXPECT_EQ(voices[32].leftGain, 0u);
    EXPECT_EQ(voices[32].rightGain, 0u);
    const auto after = mixed(100);
    EXPECT_EQ(after, std::vector<float>(200, 0.0f));
    // Silent frames still move the voice: 128 + 100 frames at step 1 from 0 reach 228, and the
    // looping sample stays.
    EXPECT_EQ(voices[32].position, 228);
    EXPECT_NE(voices[32].sample, nullptr);
}

TEST_F(VoiceMixer, LoneLastFrameTakesTheCurrentGains)
{
    // A gain between two whole units with a target equal to its whole part:
    // no ramp, so pairs use the target and the odd frame the current gain.
    OwnedSample sample(std::vector<int16_t>(10, 1000));
    voices[0] = settledVoice(sample.get(), 0, 1, 0, 63, 63);
    // Gain 63.5 in 8.8 fixed point; its whole part equals the target, so no ramp starts.
    voices[0].leftGain = 63 * 256 + 128;
    const auto out = mixed(3);
    EXPECT_EQ(out[0], static_cast<float>(1000 * static_cast<double>(level(63))));
    EXPECT_EQ(out[2], out[0]);
    // Frames 0 and 1 form a pair at the target 63; frame 2, alone, uses 63.5, while the right
    // side, exactly 63, stays the same.
    EXPECT_EQ(out[4], static_cast<float>(1000 * static_cast<double>(level(63.5))));
    EXPECT_EQ(out[5], static_cast<float>(1000 * static_cast<double>(level(63))));
}

TEST_F(VoiceMixer, ZeroStepCountsWithTheSubstituteStepAndStaysPut)
{
    OwnedSample sample({1, 2, 3, 4, 5, 600, 7, 8, 9, 10});
    // Step 0 with no fraction: the voice never moves, so every frame reads frame 5 at weight 0.
    voices[0] = settledVoice(sample.get(), 5, 0, 0, 255, 255);
    const auto out = mixed(800);
    for (int k = 0; k < 800; ++k)
        ASSERT_EQ(out[2 * k], static_cast<float>(600 * static_cast<double>(level(255)))) << k;
    EXPECT_EQ(voices[0].position, 5);
    // The 5 frames to the end count as ceil(5 * 2^24 / 97391) = 862 frames at
    // the substitute step; a call that long reaches the end.
    mixed(861);
    EXPECT_NE(voices[0].sample, nullptr);
    const auto last = mixed(863);
    EXPECT_EQ(voices[0].sample, nullptr);
    EXPECT_NE(last[2 * 861], 0.0f);
    EXPECT_EQ(last[2 * 862], 0.0f);
}

TEST_F(VoiceMixer, FrameBeforeTheFirstReadsAsZero)
{
    const int16_t first = 30000;
    const uint32_t fraction = 0xFFFFFF9Cu;  // 100 units below the next frame
    // With frame −1 read as 0, interpolation gives weight × first, the weight being (0xFFFFFF9C >>
    // 1) / 2^31.
    const double weight = static_cast<int32_t>(fraction >> 1) / 2147483648.0;
    const float want = static_cast<float>(weight * first * static_cast<double>(level(255)));
    {
        SCOPED_TRACE("ping-pong turning at frame 0");
        OwnedSample sample({first, 1, 2, 3}, song::loopPingPong, 0, 4);
        voices[0] = settledVoice(sample.get(), 0, 1, 0, 255, 255);
        voices[0].direction = directionBackward;
        // Backward 99 units from frame 0 reaches the loop start at once and mirrors to −100 units:
        // position −1, fraction 0xFFFFFF9C, moving forward.
        voices[0].positionFraction = 99;  // mirrored to 0 - 99 - 1 units
        const auto out = mixed(1);
        EXPECT_EQ(out[0], want);
    }
    {
        SCOPED_TRACE("forward loop from frame 0 wrapping a hair short of its end");
        OwnedSample sample({first, 1, 2, 3}, song::loopForward, 0, 4);
        // The loop end 4 lies 100 units away, less than one 2^−24 counting unit, so the voice
        // wraps before its first frame to −1 with the same fraction; one frame on, it stands at 0.
        voices[0] = settledVoice(sample.get(), 3, 1, 0, 255, 255);
        voices[0].positionFraction = fraction;
        const auto out = mixed(1);
        EXPECT_EQ(out[0], want);
        EXPECT_EQ(voices[0].position, 0);
        EXPECT_EQ(voices[0].positionFraction, fraction);
    }
}

// Randomised voices against the reference: every loop kind, loops from frame
// 0, loops reaching past the data, steps from zero to hundreds of frames,
// ramps set up, continued, cut and restarted, odd and even call lengths. The
// same voices moved on without sound must end up in the same registers.
class RandomVoices {
public:
    explicit RandomVoices(uint32_t seed) : rng_(seed) {}

    // Uniform over 0..n−1; n must be at least 1.
    int32_t below(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < percent; }
    uint32_t bits() { return static_cast<uint32_t>(rng_()); }

    std::unique_ptr<OwnedSample> sample()
    {
        // One sample in ten is 1 to 4 frames long; the rest are up to 3000 frames.
        const int32_t length = chance(10) ? 1 + below(4) : 1 + below(3000);
        std::vector<int16_t> frames(length);
        for (auto& f : frames)
            f = static_cast<int16_t>(below(65536) - 32768);
        const int kind = below(3);
        if (kind == 0)
            return std::make_unique<OwnedSample>(frames);
        const uint8_t type = kind == 1 ? song::loopForward : song::loopPingPong;
        // About 30 % of loops start at frame 0; the length keeps the loop inside the data unless
        // the 5 % stretch of up to 29 frames pushes it past.
        const uint32_t start = chance(30) ? 0 : static_cast<uint32_t>(below(length));
        uint32_t loopLength = 1 + static_cast<uint32_t>(below(length - static_cast<int32_t>(start)));
        if (chance(5))
            loopLength += static_cast<uint32_t>(below(30));  // reaches past the data
        return std::make_unique<OwnedSample>(frames, type, start, loopLength);
    }

    void step(Voice& v)
    {
        switch (below(5)) {
        // The whole and 32-bit fractional parts of g / 44100 frames per output frame.
        case 0: {  // what the voice update makes of 100 Hz .. 200 kHz
            const uint32_t g = 100 + static_cast<uint32_t>(below(200000));
            v.step = static_cast<int32_t>(g / 44100);
            v.stepFraction = static_cast<uint32_t>((uint64_t{g % 44100} << 32) / 44100);
            break;
        }
        case 1: v.step = below(4); v.stepFraction = bits(); break;
        case 2: v.step = 5 + below(200); v.stepFraction = bits(); break;
        // A zero step, with no fraction or with one shifted down by a random amount, exercises the
        // substitute counting step.
        case 3: v.step = 0; v.stepFraction = chance(50) ? 0 : bits() >> below(32); break;
        // Step 1 with a fraction under 256, below the 2^−24 unit that the boundary count uses.
        default: v.step = 1; v.stepFraction = chance(50) ? 0 : bits() & 0xFF; break;
        }
    }

    float rampStep()
    {
        if (chance(20))
            return 0.0f;
        // Nonzero steps are ±(1..2) × 2^−k for k in 0..39, from sizeable down to tiny.
        const float magnitude = std::ldexp(1.0f + static_cast<float>(below(1000)) / 1000.0f, -below(40));
        return chance(50) ? magnitude : -magnitude;
    }

    void gains(Voice& v)
    {
        v.leftTarget = chance(20) ? 0 : below(128);
        v.rightTarget = chance(20) ? 0 : below(chance(5) ? 256 : 128);
        // Gains start settled on the targets, at 0, or anywhere in 8.8 fixed point up to 255.996.
        switch (below(4)) {
        case 0:
            v.leftGain = static_cast<uint32_t>(v.leftTarget) * 256;
            v.rightGain = static_cast<uint32_t>(v.rightTarget) * 256;
            break;
        case 1: v.leftGain = v.rightGain = 0; break;
        default:
            v.leftGain = static_cast<uint32_t>(below(256 * 256));
            v.rightGain = static_cast<uint32_t>(below(256 * 256));
        }
        // Seen targets that differ from the targets force a fresh ramp; otherwise a leftover ramp
        // of 1..128 frames with random steps may carry on.
        v.leftTargetSeen = chance(70) ? v.leftTarget : below(128);
        v.rightTargetSeen = chance(70) ? v.rightTarget : below(128);
        v.rampFramesLeft = chance(50) ? 0 : 1 + below(128);
        v.leftRampStep = rampStep();
        v.rightRampStep = rampStep();
    }

    void voice(Voice& v, song::Sample* s)
    {
        v.sample = s;
        step(v);
        gains(v);
        const uint32_t loopEnd = s->loopStart + s->loopLength;
        v.direction = directionForward;
        // For a forward loop that ends before the data does, one voice in five starts past the
        // loop end.
        if (s->loopType == song::loopForward && loopEnd < s->length && chance(20)) {
            v.position = static_cast<int32_t>(loopEnd) + below(static_cast<int32_t>(s->length - loopEnd));
        } else {
            // Otherwise the start lies below both the loop end and the length; a ping-pong voice
            // inside its loop may start backward.
            v.position = below(static_cast<int32_t>(std::min(loopEnd, s->length)));
            if (s->loopType == song::loopPingPong && static_cast<uint32_t>(v.position) >= s->loopStart &&
                chance(50))
                v.direction = directionBackward;
        }
        v.positionFraction = chance(20) ? 0 : bits();
    }

private:
    std::mt19937 rng_;
};

TEST_F(VoiceMixer, MatchesTheReferenceBitForBitOnRandomVoices)
{
    RandomVoices random(20240611);
    const test::ReferenceMixer reference{player_.geometry.rampLength};
    for (int round = 0; round < 40; ++round) {
        std::vector<std::unique_ptr<OwnedSample>> samples;
        for (int i = 0; i < 12; ++i)
            samples.push_back(random.sample());
        resetVoices(player_);
        for (Voice& v : voices) {
            if (random.chance(80))
                random.voice(v, samples[random.below(12)]->get());
        }
        std::array<Voice, voiceCount> expected;
        std::copy(std::begin(voices), std::end(voices), expected.begin());
        // Third copy for advanceVoices, which moves voices without producing output.
        std::array<Voice, voiceCount> silent = expected;  // moved on without sound

        for (int call = 0; call < 8; ++call) {
            // One call in five is 0..3 frames long, so empty and odd lengths recur.
            const int32_t frames = random.chance(20) ? random.below(4) : random.below(900);
            std::vector<float> out(2 * static_cast<size_t>(frames));
            // The buffer starts with random quarter-step values, so both mixers must add onto it
            // rather than overwrite it.
            for (auto& f : out)
                f = random.chance(50) ? 0.0f : static_cast<float>(random.below(200001) - 100000) * 0.25f;
            std::vector<float> want = out;
            mix(player_, out.data(), frames);
            reference.mix(expected.data(), voiceCount, want.data(), frames);
            advanceVoices(player_.geometry.ramp(), silent.data(), voiceCount, frames);

            // memcmp compares bits, so even 0.0 against −0.0 counts as a difference; an empty
            // buffer skips the comparison.
            ASSERT_TRUE(out.empty() || std::memcmp(out.data(), want.data(), out.size() * sizeof(float)) == 0)
                << "round " << round << " call " << call;
            for (int v = 0; v < voiceCount; ++v) {
                test::expectSameVoice(voices[v], expected[v], "voice after call");
                test::expectSameVoice(silent[v], expected[v], "voice moved on without sound");
                ASSERT_FALSE(HasFailure()) << "round " << round << " call " << call << " voice " << v;
            }
            // What ticks do between calls: new targets, now and then a new note.
            for (int v = 0; v < voiceCount; ++v) {
                // New targets go to all three copies alike, as a tick would set them.
                if (random.chance(30)) {
                    expected[v].leftTarget = voices[v].leftTarget = silent[v].leftTarget = random.below(128);
                    expected[v].rightTarget = voices[v].rightTarget = silent[v].rightTarget = random.below(128);
                }
                if (random.chance(5)) {
                    // A new note rerolls the live voice, and both copies then take it, so the
                    // three stay in step.
                    random.voice(voices[v], samples[random.below(12)]->get());
                    expected[v] = silent[v] = voices[v];
                }
            }
        }
    }
}

}  // namespace
}  // namespace qz5m::mix

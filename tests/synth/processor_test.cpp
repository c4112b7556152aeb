// The processors: fold reflections, echo and drifting-delay offsets, gain
// slot addressing, and the filters' steady states.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/program_builder.h"
#include "synth/synth_numbers.h"
#include "synth_test_support.h"

namespace qz5m::synth {
namespace {

using namespace build;
using testing::run;

std::vector<float> ramp(int length)
{
    std::vector<float> values(length);
    for (int i = 0; i < length; ++i) {
        values[i] = float(i);
    }
    return values;
}

TEST(Fold, ClampsThenReflectsAtPlus32768AndMinus32767)
{
    // preGain 3, postGain 4: a = 1.5, b = 2.
    const struct {
        float x, expected;
    } cases[] = {
        {10000, 30000},  {20000, 5536},  // 60000 reflects at +32768
        {30000, 0},                      // clamped to 32768, doubled to 65536, reflected
        {-30000, 0},                     // clamped to -32767, doubled, reflected at -32767
        {-20000, -5534},                 // -60000 reflects to -65534 + 60000
        {0, 0},
    };
    for (const auto& c : cases) {
        SynthMachine machine = testing::machineWithSound({c.x});
        run(machine, fold(3, 4));
        EXPECT_EQ(machine.outputBuffer[0], c.expected) << c.x;
    }
}

TEST(Echo, DelayIsTheIntegerProductTimesSinglePrecisionHundredth)
{
    // 25 percent of 32768 samples is 8191 samples, not 8192.
    std::vector<float> impulse(32768, 0.0f);
    impulse[0] = 1000.0f;
    SynthMachine machine = testing::machineWithSound(impulse);
    run(machine, echo(50, 25));
    const auto out = testing::soundOf(machine);
    EXPECT_EQ(out[8190], 0.0f);
    EXPECT_EQ(out[8191], 500.0f);  // float(0.49999998 * 1000)
    EXPECT_EQ(out[8192], 0.0f);
    // In place: the echo is echoed again.
    EXPECT_EQ(out[16382], 250.0f);
    EXPECT_EQ(out[24573], 125.0f);
}

TEST(Echo, DelayExtremes)
{
    const std::vector<float> sound = {8.0f, 4.0f, 2.0f, 1.0f};
    const struct {
        int delay;
        std::vector<float> expected;
    } cases[] = {
        {100, {8.0f, 4.0f, 2.0f, 5.0f}},    // D = N - 1: only the last sample
        {127, {8.0f, 4.0f, 2.0f, 1.0f}},    // D >= N: nothing changes
        {0, {12.0f, 6.0f, 3.0f, 1.5f}},     // D = 0: times 1 + g
        {-50, {10.0f, 5.0f, 2.5f, 1.0f}},   // D = -1: reads ahead, silence past the end
    };
    for (const auto& c : cases) {
        SynthMachine machine = testing::machineWithSound(sound);
        run(machine, echo(50, c.delay));
        EXPECT_EQ(testing::soundOf(machine), c.expected) << c.delay;
    }
}

TEST(DriftingDelay, ReadsFiftySamplesAheadAtTheStartAndSixtyFiveAtTheEnd)
{
    constexpr int n = 16896;
    SynthMachine machine = testing::machineWithSound(ramp(n));
    run(machine, driftingDelay(5, 9));
    const auto out = testing::soundOf(machine);
    EXPECT_EQ(out[0], 50.0f);                    // 0 + sample 50
    EXPECT_EQ(out[1], 1.0f + 51.0f);
    EXPECT_EQ(out[n - 66], float(n - 66) + float(n - 1));
    for (int i = n - 65; i < n; ++i) {
        ASSERT_EQ(out[i], float(i)) << i;        // read position at the end: nothing added
    }
}

TEST(DriftingDelay, ReadsBeforeTheStartAddNothing)
{
    // offset -1 reads 10 samples back: silent before index 0, and in place
    // after it (the copy read back has already been changed).
    SynthMachine machine = testing::machineWithSound(ramp(30));
    run(machine, driftingDelay(-1, 0));
    const auto out = testing::soundOf(machine);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(out[i], float(i));
    }
    EXPECT_EQ(out[10], 10.0f + 0.0f);
    EXPECT_EQ(out[20], 20.0f + out[10]);
}

TEST(ModulatedGain, ScalesBySinglePrecisionPercent)
{
    SynthMachine machine = testing::machineWithSound({1.0f, 100.0f, -3.0f});
    run(machine, modulatedGain(57, 0));
    const double g = 57 * double(0.01f);
    EXPECT_EQ(testing::soundOf(machine),
              (std::vector<float>{float(1.0 * g), float(100.0 * g), float(-3.0 * g)}));
    // Depth 100 is 0.99999998: too close to 1 to move any float.
    SynthMachine unity = testing::machineWithSound({16777215.0f, 1.0f / 3.0f});
    run(unity, modulatedGain(100, 0));
    EXPECT_EQ(testing::soundOf(unity), (std::vector<float>{16777215.0f, 1.0f / 3.0f}));
}

TEST(ModulatedGain, ReadsItsSlotAtHeaderLengthOverLengthPerSample)
{
    // Slot 1 falls from 1.0 over the first 1000 samples; the sound is now
    // half as long as the header (as after a note sequence), so sample i
    // reads slot element 2i.
    SynthMachine machine = testing::silentMachine(1000);
    run(machine, slotEnvelope(1, 0, 100, 0, 0, 0, 0, 0, 0, 100));
    machine.sampleLength = 500;
    for (int i = 0; i < 500; ++i) {
        machine.outputBuffer[i] = 1.0f;
    }
    const SlotReader slot = machine.slots.reader(1);
    run(machine, modulatedGain(100, 1));
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(machine.outputBuffer[i], float(double(slot.at(2 * i)) * 1.0 * (100 * double(0.01f)))) << i;
    }
}

TEST(ResonantLowPass, ConstantInputSettlesAtItselfUnlessClamped)
{
    const struct {
        float level, expected;
    } cases[] = {{1000.0f, 1000.0f}, {-5000.0f, -5000.0f}, {40000.0f, 32767.0f}, {-40000.0f, -32768.0f}};
    for (const auto& c : cases) {
        SynthMachine machine = testing::machineWithSound(std::vector<float>(20000, c.level));
        run(machine, resonantLowPass(2881, 20, 0, 0));
        EXPECT_NEAR(machine.outputBuffer[19999], c.expected, std::fabs(c.expected) * 1e-5) << c.level;
    }
}

TEST(ResonantLowPass, AnImpulseRingsWithTheSquareOfTheUnroundedRadius)
{
    // Unmodulated (slot 0 reads 1.0 everywhere), so the coefficients are
    // fixed: e = 1 - theta / (2q + theta - 2), and the state v carries each
    // change scaled by e2 = float(e * e), squared before any rounding. With
    // these fields float(e1 * e1) differs from it.
    constexpr int cutoff = 5000, resonance = 5;
    const double theta = double(float(cutoff)) * 1.0 * double(twoPiOverSynthRate);
    const double q = 0.5 / (theta + 1.0) + double(float(resonance)) * 1.0;
    const double e = 1.0 - theta / (2.0 * q + theta - 2.0);
    const float e1 = float(e);
    const float e2 = float(e * e);
    ASSERT_NE(e2, float(double(e1) * double(e1)));
    const double k = double(float(double(e2) + 1.0)) - 2.0 * double(e1) * std::cos(theta);

    std::vector<float> impulse(512, 0.0f);
    impulse[0] = 10000.0f;
    std::vector<float> expected;
    float y = 0.0f, v = 0.0f;
    for (const float x : impulse) {
        const double u = double(v) + k * (double(x) - double(y));
        y = float(double(y) + u);
        v = float(double(e2) * u);
        expected.push_back(y);
    }
    SynthMachine machine = testing::machineWithSound(impulse);
    run(machine, resonantLowPass(cutoff, resonance, 0, 0));
    EXPECT_EQ(testing::soundOf(machine), expected);
}

TEST(TwoStageHighPass, ConstantInputSettlesNearZero)
{
    SynthMachine machine = testing::machineWithSound(std::vector<float>(20000, 1000.0f));
    run(machine, twoStageHighPass(2881, 10, 1440, 20, 0, 0, 0, 0));
    // First sample: each stage's two poles pass f times their input.
    const double f1 = 2881.0 / 32768, f2 = 1440.0 / 32768;
    EXPECT_FLOAT_EQ(machine.outputBuffer[0], float(1000.0 - 1000.0 * f1 * f1 * f2 * f2));
    EXPECT_LT(std::fabs(machine.outputBuffer[19999]), 0.01f);
}

}  // namespace
}  // namespace qz5m::synth

// Noise, Saw, Sine, Square and Triangle: where cycles restart, the values
// they take, and the random sequence Noise consumes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "synth/program_builder.h"
#include "synth_test_support.h"

namespace qz5m::synth {
namespace {

using namespace build;
using testing::run;

std::vector<float> scratchOf(const SynthMachine& machine)
{
    return std::vector<float>(machine.scratchBuffer.data(), machine.scratchBuffer.data() + machine.sampleLength);
}

std::vector<int> indicesOf(const std::vector<float>& values, float wanted, std::size_t below)
{
    std::vector<int> found;
    for (std::size_t i = 0; i < below && i < values.size(); ++i) {
        if (values[i] == wanted) {
            found.push_back(static_cast<int>(i));
        }
    }
    return found;
}

TEST(Saw, RestartsFirstAtTheRoundedPeriodThenEveryPeriodPlusOne)
{
    // B = 110, D = 200.4545...: first restart at 200, then every 201.
    SynthMachine machine = testing::silentMachine(1024);
    run(machine, saw(440, 16384, 0, 0, 0));
    const auto out = testing::soundOf(machine);
    EXPECT_EQ(indicesOf(out, -16384.0f, 1024), (std::vector<int>{0, 200, 401, 602, 803, 1004}));
    // Each increment is 2A / D + 0.5, the 0.5 included.
    EXPECT_NEAR(out[1] - out[0], 2.0 * 16384 / (44100.0 / 220) + 0.5, 1e-3);
    EXPECT_NEAR(out[1] - out[0], 163.97, 0.01);
    EXPECT_NEAR(out[199], -16384.0 + 199 * (out[1] - out[0]), 0.1);  // one straight ramp
}

TEST(Triangle, StartsAQuarterInAndRepeatsA101SampleCycle)
{
    // w = 440: counter starts at 25, half = 50, step = 654.
    SynthMachine machine = testing::silentMachine(2048);
    run(machine, triangle(880, 16384, 0, 0, 0));
    const auto out = testing::soundOf(machine);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 654.0f);
    EXPECT_EQ(out[25], 16350.0f);
    EXPECT_EQ(out[26], 16350.0f - 654.0f);
    EXPECT_EQ(out[75], -16350.0f);
    EXPECT_EQ(out[76], -16384.0f);
    EXPECT_EQ(out[77], -16384.0f + 654.0f);
    EXPECT_EQ(out[177], -16384.0f);
    for (int i = 77; i + 101 < 2048; ++i) {
        ASSERT_EQ(out[i + 101], out[i]) << i;
    }
}

TEST(Square, HalfCycleAndRestartTestsUseTheCounterBeforeAndAfterItsIncrement)
{
    // w = 245, H = 180: +A while the old counter is at most 90.
    SynthMachine machine = testing::silentMachine(600);
    run(machine, square(490, 100, 0, 0, 0));
    const auto out = testing::soundOf(machine);
    const struct {
        int index;
        float value;
    } cases[] = {{0, 100}, {90, 100}, {91, -100}, {180, -100}, {181, 100}, {271, 100}, {272, -100}, {361, -100},
                 {362, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(out[c.index], c.value) << c.index;
    }
}

TEST(Square, ZeroPitchHoldsPlusAAndSlowingPitchLengthensTheCycle)
{
    // Slot 1 falls from 1.0 to 0.0 over the first half, then stays 0.0.
    SynthMachine machine = testing::silentMachine(16384);
    run(machine, slotEnvelope(1, 0, 0, 0, 50, 0, 0, 0, 100, 0));
    run(machine, square(490, 16384, 1, 0, 0));
    const auto out = testing::soundOf(machine);
    for (int i = 8200; i < 16384; ++i) {
        ASSERT_EQ(out[i], 16384.0f) << i;
    }
    // Lengths of the +A runs grow as the pitch falls.
    std::vector<int> runs;
    int length = 0;
    for (int i = 0; i < 8192; ++i) {
        if (out[i] > 0) {
            ++length;
        } else if (length > 0) {
            runs.push_back(length);
            length = 0;
        }
    }
    ASSERT_GE(runs.size(), 5u);
    EXPECT_GE(runs.front(), 91);  // 91 at a pitch of exactly 1.0
    EXPECT_LE(runs.front(), 93);
    for (std::size_t r = 1; r < runs.size(); ++r) {
        EXPECT_GE(runs[r], runs[r - 1]) << r;
    }
}

TEST(Sine, PhaseUsesTheDecimal3Point1415926AndHalfTheFrequency)
{
    // F 882 sounds at 441 Hz: 100 samples per cycle.
    SynthMachine machine = testing::silentMachine(200);
    run(machine, sine(882, 1000, 0, 0, 0));
    const auto out = testing::soundOf(machine);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[25], 1000.0f);
    EXPECT_EQ(out[75], -1000.0f);
    // sin(3.1415926) is 5.36e-8, where sin(pi) would give 1.2e-16.
    EXPECT_GT(out[50], 5.0e-5f);
    EXPECT_LT(out[50], 6.0e-5f);
}

TEST(Sine, ZeroFrequencyTermAddsSilence)
{
    for (int frequency : {0, 1}) {
        SynthMachine machine = testing::machineWithSound({1.0f, -2.0f, 3.0f});
        run(machine, sine(frequency, 32767, 0, 0, 0));
        EXPECT_EQ(testing::soundOf(machine), (std::vector<float>{1.0f, -2.0f, 3.0f})) << frequency;
        EXPECT_EQ(scratchOf(machine), (std::vector<float>{0.0f, 0.0f, 0.0f})) << frequency;
    }
}

TEST(Noise, DrawsOneRandPerAudibleSampleInOrderAcrossSteps)
{
    std::srand(1);
    SynthMachine machine = testing::silentMachine(1024);
    // Slot 1 is 1.0 on samples 0..511 and 0.0 after: no draws there.
    run(machine, slotEnvelope(1, 0, 0, 50, 0, 0, 0, 0, 100, 0));
    run(machine, noise(1000, 1));
    const auto first = scratchOf(machine);
    run(machine, noise(1000, 0));
    const auto second = scratchOf(machine);

    std::srand(1);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(first[i], float(2 * (std::rand() % 1000) - 1000)) << i;
    }
    for (int i = 512; i < 1024; ++i) {
        ASSERT_EQ(first[i], 0.0f) << i;
    }
    // The second step continues where the first stopped.
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(second[i], float(2 * (std::rand() % 1000) - 1000)) << i;
    }
}

TEST(Oscillators, RecordsWithoutACycleGiveDefinedSound)
{
    // Slot 1 at -1.28 (level -128) makes the pitch negative.
    const auto negativePitch = slotEnvelope(1, 0, 0, 100, 0, 0, 0, 0, -128, 0);
    using testing::bytesOf;
    const struct {
        const char* what;
        std::vector<uint8_t> program;
        float expected;  // every sample after the first
    } cases[] = {
        {"saw, frequency below 4", bytesOf(program(1, saw(3, 1000, 0, 0, 0))), 0.0f},
        {"triangle, frequency below 2", bytesOf(program(1, triangle(1, 1000, 0, 0, 0))), 0.0f},
        {"saw, pitch below -1", bytesOf(program(1, negativePitch, saw(880, 1000, 1, 0, 0))), -1000.0f},
        {"triangle, negative pitch", bytesOf(program(1, negativePitch, triangle(880, 1000, 1, 0, 0))), -1000.0f},
        {"square, negative pitch", bytesOf(program(1, negativePitch, square(880, 1000, 1, 0, 0))), -1000.0f},
    };
    for (const auto& c : cases) {
        const SynthResult result = runSynthProgram(c.program);
        ASSERT_EQ(result.resultLength, 512) << c.what;
        // Sample 0 is each shape's fixed start value; the rest follow the rule.
        for (int i = 1; i < 512; ++i) {
            ASSERT_EQ(result.outputBuffer[i], c.expected) << c.what << " at " << i;
        }
    }
}

TEST(Oscillators, ZeroPitchOnATriangleHoldsItsValue)
{
    // Slot 1 is 0.0 everywhere (no envelope): the step per sample is 0.
    SynthMachine machine = testing::silentMachine(512);
    run(machine, triangle(880, 1000, 1, 0, 0));
    for (float v : testing::soundOf(machine)) {
        ASSERT_EQ(v, 0.0f);
    }
}

}  // namespace
}  // namespace qz5m::synth

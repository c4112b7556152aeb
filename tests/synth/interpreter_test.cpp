// The walk over a program: header, records, End, and what ends it early.
#include <gtest/gtest.h>

#include <vector>

#include "synth/program_builder.h"
#include "synth/synth_machine.h"
#include "synth_test_support.h"

namespace qz5m::synth {
namespace {

using namespace build;
using testing::resultOf;

TEST(RunSynthProgram, HeaderAloneGivesThatManySilentSamples)
{
    const struct {
        int lengthUnits;
        int32_t samples;
    } cases[] = {{0, 0}, {1, 512}, {39, 19968}, {188, 96256}, {1024, 524288}};
    for (const auto& c : cases) {
        const auto bytes = program(c.lengthUnits);
        const SynthResult result = runSynthProgram(bytes);
        ASSERT_EQ(result.resultLength, c.samples) << c.lengthUnits;
        for (float v : resultOf(result)) {
            ASSERT_EQ(v, 0.0f);
        }
    }
}

TEST(RunSynthProgram, FfBytesInsideOperandsDoNotEndTheWalk)
{
    // Amplitude 32767 is stored FF 7F; slot -1 and invert 255 are FF too.
    // A square whose operands are mostly FF, then a fold that must run.
    const auto bytes = program(1, square(0x7FFF, 0x7FFF, 0, 0, 0xFF), fold(2, 2));
    ASSERT_EQ(bytes[3], 0xFF);
    ASSERT_EQ(bytes[5], 0xFF);
    ASSERT_EQ(bytes[9], 0xFF);
    const SynthResult result = runSynthProgram(bytes);
    ASSERT_EQ(result.resultLength, 512);
    // Fold (gain 1 * 1) clamps at +32768: the square's +32767 passes.
    EXPECT_EQ(result.outputBuffer[0], 32767.0f);
    // An FF amplitude slot names no slot and runs unmodulated.
    const auto unmodulated = program(1, saw(880, 100, 0, -1, 0));
    const auto withSlot0 = program(1, saw(880, 100, 0, 0, 0));
    EXPECT_EQ(resultOf(runSynthProgram(unmodulated)), resultOf(runSynthProgram(withSlot0)));
}

TEST(RunSynthProgram, WalkEndsAtAnyByteThatIsNoStep)
{
    // Each program is a square, one stray byte, then a fold that would
    // halve the sound. The stray byte must end the walk: the fold never runs.
    for (int stray : {0x0C, 0x42, 0x80, 0x89, 0xFE}) {
        std::vector<uint8_t> bytes = {1, 0};
        const auto sq = square(880, 1000, 0, 0, 0);
        bytes.insert(bytes.end(), sq.begin(), sq.end());
        bytes.push_back(static_cast<uint8_t>(stray));
        const auto halve = fold(1, 2);
        bytes.insert(bytes.end(), halve.begin(), halve.end());
        bytes.push_back(0xFF);
        const SynthResult result = runSynthProgram(bytes);
        ASSERT_EQ(result.resultLength, 512) << stray;
        EXPECT_EQ(result.outputBuffer[0], 1000.0f) << stray;
    }
}

TEST(RunSynthProgram, ProgramsCutShortEndWhereTheBytesEnd)
{
    const auto full = program(1, saw(880, 1000, 0, 0, 0), echo(50, 10));
    const std::vector<uint8_t> bytes(full.begin(), full.end());
    const auto expected = resultOf(runSynthProgram(bytes));
    // Without End the walk stops at the last whole record.
    const std::vector<uint8_t> noEnd(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(resultOf(runSynthProgram(noEnd)), expected);
    // A record cut short is not run.
    const std::vector<uint8_t> cutEcho(bytes.begin(), bytes.end() - 2);
    const auto sawOnly = program(1, saw(880, 1000, 0, 0, 0));
    EXPECT_EQ(resultOf(runSynthProgram(cutEcho)), resultOf(runSynthProgram(sawOnly)));
    // Less than a header: nothing at all.
    const std::vector<uint8_t> half = {39};
    EXPECT_EQ(runSynthProgram(half).resultLength, 0);
    EXPECT_EQ(runSynthProgram({}).resultLength, 0);
}

TEST(RunSynthProgram, StepsActInProgramOrder)
{
    // A processor before any oscillator works on silence; the oscillator
    // added after it is not processed.
    const auto gainFirst = program(2, modulatedGain(50, 0), square(880, 1000, 0, 0, 0));
    const auto squareOnly = program(2, square(880, 1000, 0, 0, 0));
    EXPECT_EQ(resultOf(runSynthProgram(gainFirst)), resultOf(runSynthProgram(squareOnly)));

    // An envelope after an oscillator does not shape it; before, it does.
    const auto envelopeAfter = program(2, square(880, 1000, 0, 1, 0), slotEnvelope(1, 0, 0, 0, 0, 100, 50, 0, 0, 0));
    const auto envelopeBefore =
        program(2, slotEnvelope(1, 0, 0, 0, 0, 100, 50, 0, 0, 0), square(880, 1000, 0, 1, 0));
    const auto after = resultOf(runSynthProgram(envelopeAfter));
    const auto before = resultOf(runSynthProgram(envelopeBefore));
    for (float v : after) {
        ASSERT_EQ(v, 0.0f);  // slot 1 still read 0.0 when the square ran
    }
    EXPECT_EQ(before[0], 500.0f);  // 1000 * float(50 * 0.01)
}

TEST(RunSynthProgram, OscillatorsAddUpAndInvertCancels)
{
    // Invert 1 on an otherwise equal oscillator cancels it exactly.
    const auto cancelled = {
        program(4, saw(440, 16384, 0, 0, 0), saw(440, 16384, 0, 0, 1)),
        program(4, sine(440, 16384, 0, 0, 0), sine(440, 16384, 0, 0, 1)),
        program(4, square(440, 16384, 0, 0, 0), square(440, 16384, 0, 0, 1)),
        program(4, triangle(440, 16384, 0, 0, 0), triangle(440, 16384, 0, 0, 1)),
    };
    for (const auto& bytes : cancelled) {
        for (float v : resultOf(runSynthProgram(bytes))) {
            ASSERT_EQ(v, 0.0f) << "opcode " << int(bytes[2]);
        }
    }
    // Only an invert byte of exactly 1 inverts.
    const auto twice = resultOf(runSynthProgram(program(1, square(440, 100, 0, 0, 0), square(440, 100, 0, 0, 2))));
    EXPECT_EQ(twice[0], 200.0f);
}

TEST(MixScratchIntoOutput, AddsEveryScratchSampleBelowTheLength)
{
    SynthMachine machine = testing::machineWithSound({1.0f, 2.0f, 0.25f});
    machine.scratchBuffer[0] = 0.5f;
    machine.scratchBuffer[1] = -2.0f;
    machine.scratchBuffer[2] = 16777216.0f;  // float sum: 0.25 is lost
    mixScratchIntoOutput(machine);
    EXPECT_EQ(testing::soundOf(machine), (std::vector<float>{1.5f, 0.0f, 16777216.0f}));
}

}  // namespace
}  // namespace qz5m::synth

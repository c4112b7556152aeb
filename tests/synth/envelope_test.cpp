// writeEnvelopeSegment and SlotEnvelope: which indices a segment writes
// and with which values.
#include <gtest/gtest.h>

#include <vector>

#include "synth/program_builder.h"
#include "synth/synth_steps.h"
#include "synth_test_support.h"

namespace qz5m::synth {
namespace {

using namespace build;

constexpr float untouched = 7.0f;

std::vector<float> markedSlot(std::size_t size = slotCapacity) { return std::vector<float>(size, untouched); }

TEST(WriteEnvelopeSegment, StartIndexAndCountComeFromDifferentRoundings)
{
    // n = 44100, 50 to 100, levels 100 to 0: first = 22049 (a double product
    // just under 22050), count = 22050 (the float rounding of 22049.9995).
    auto slot = markedSlot();
    writeEnvelopeSegment(slot, 50, 100, 100, 0, 44100);
    const double length = (50 * double(0.01f)) * 44100;
    const float slope = float(-100 * double(0.01f) / length);
    EXPECT_EQ(slot[22048], untouched);
    EXPECT_EQ(slot[22049], 1.0f);
    EXPECT_EQ(slot[22050], float(100 * double(0.01f) + slope));
    EXPECT_EQ(slot[44099], untouched);  // the end level itself is never written
    EXPECT_GT(slot[44098], 0.0f);       // about one slope short of 0
    EXPECT_LT(slot[44098], 1e-4f);
    double level = 100 * double(0.01f);
    for (int i = 22049; i <= 44098; ++i) {
        ASSERT_EQ(slot[i], float(level)) << i;
        level += slope;
    }
}

TEST(WriteEnvelopeSegment, SegmentsAreCutAtTheSoundAndAtTheSlot)
{
    const struct {
        const char* what;
        int startTime, endTime;
        int32_t n;
        std::size_t slotSize;
        int firstWritten, lastWritten;  // -1: nothing
    } cases[] = {
        {"starts after 100", 101, 200, 44100, slotCapacity, -1, -1},
        {"starts at 100: the last sample", 100, 120, 44100, slotCapacity, 44099, 44099},
        {"zero duration", 40, 40, 44100, slotCapacity, -1, -1},
        {"negative duration", 60, 40, 44100, slotCapacity, -1, -1},
        {"runs past the end", 90, 130, 44100, slotCapacity, 39689, 44099},
        {"starts before 0", -50, 50, 1000, slotCapacity, 0, 500},
        {"longer than the slot", 0, 100, 5000, 1000, 0, 999},
    };
    for (const auto& c : cases) {
        auto slot = markedSlot(c.slotSize);
        writeEnvelopeSegment(slot, c.startTime, 0, c.endTime, 100, c.n);
        int first = -1, last = -1;
        for (std::size_t i = 0; i < slot.size(); ++i) {
            if (slot[i] != untouched) {
                first = first < 0 ? int(i) : first;
                last = int(i);
            }
        }
        EXPECT_EQ(first, c.firstWritten) << c.what;
        EXPECT_EQ(last, c.lastWritten) << c.what;
    }
}

TEST(SlotEnvelope, AttackThenDecayOnNineteenThousandSamples)
{
    // start 0, attack 19, decay 100, peak 0, base 100, on n = 19968.
    SynthMachine machine = testing::silentMachine(19968);
    const std::span<float> slot = machine.slots.writableSlot(1, slotCapacity).value();
    std::fill(slot.begin(), slot.end(), untouched);
    testing::run(machine, slotEnvelope(1, 0, 19, 0, 100, 0, 0, 0, 0, 100));
    EXPECT_EQ(slot[0], 1.0f);
    EXPECT_GT(slot[3792], 0.0f);
    EXPECT_LT(slot[3792], 0.001f);
    for (int i = 1; i <= 3792; ++i) {
        ASSERT_LT(slot[i], slot[i - 1]) << i;
    }
    for (int i = 3793; i < 19968; ++i) {
        ASSERT_EQ(slot[i], 0.0f) << i;
    }
    EXPECT_EQ(slot[19968], untouched);  // nothing at or past the sound's end
}

TEST(SlotEnvelope, LaterSegmentsWinWhereNegativeDurationsOverlap)
{
    // Attack 0..50 rises to 1.0; hold -20 steps back to 30, so the decay
    // (30..70, 1.0 down to 0) overwrites the attack's 30..50.
    SynthMachine machine = testing::silentMachine(1000);
    testing::run(machine, slotEnvelope(3, 0, 50, -20, 40, 0, 0, 0, 100, 0));
    const SlotReader slot = machine.slots.reader(3);
    EXPECT_EQ(slot.at(0), 0.0f);
    // The decay's first index is trunc(9.9999998 * 30) = 299.
    EXPECT_NEAR(slot.at(298), 0.596, 1e-3);  // still the attack
    EXPECT_EQ(slot.at(299), 1.0f);           // the decay's first point
    EXPECT_NEAR(slot.at(499), 0.5, 1e-3);
    // Other slots are untouched.
    EXPECT_EQ(machine.slots.reader(1).at(299), 0.0f);
    EXPECT_EQ(machine.slots.reader(0).at(299), 1.0f);
}

TEST(SlotEnvelope, ASlotWrittenAgainForALongerSoundKeepsWhatItHeld)
{
    // 1.0 over a 1000-sample sound; a note sequence makes it 81,408 long;
    // a second envelope on the same slot writes 0.5 over its second half.
    SynthMachine machine = testing::silentMachine(1000);
    testing::run(machine, slotEnvelope(1, 0, 0, 100, 0, 0, 0, 0, 100, 0));
    std::array<uint8_t, noteSequenceSteps> notes;
    notes.fill(69);
    testing::run(machine, noteSequence(130, notes));
    ASSERT_EQ(machine.sampleLength, 81408);
    testing::run(machine, slotEnvelope(1, 50, 0, 50, 0, 0, 0, 0, 50, 0));
    const SlotReader slot = machine.slots.reader(1);
    const struct {
        int index;
        float value;
    } cases[] = {{0, 1.0f},     {999, 1.0f},    {1000, 0.0f}, {40702, 0.0f},
                 {40703, 0.5f}, {81406, 0.5f},  {81407, 0.0f}};  // first = trunc(814.07998 * 50)
    for (const auto& c : cases) {
        EXPECT_EQ(slot.at(c.index), c.value) << c.index;
    }
}

TEST(Slots, LengthsBeyondTheSlotCapacityReadEachSlotsFill)
{
    // A 1,024,000-sample sound: the envelope holds 1.0 up to the slot's
    // capacity; past it the amplitude slot reads 0.0 and slot 0 reads 1.0.
    const auto bytes = program(2000, slotEnvelope(1, 0, 0, 100, 0, 0, 0, 0, 100, 0), square(0, 1000, 0, 1, 0),
                               square(0, 1, 0, 0, 0));
    const SynthResult result = runSynthProgram(bytes);
    ASSERT_EQ(result.resultLength, 1024000);
    EXPECT_EQ(result.outputBuffer[0], 1001.0f);
    EXPECT_EQ(result.outputBuffer[slotCapacity - 1], 1001.0f);
    EXPECT_EQ(result.outputBuffer[slotCapacity], 1.0f);
    EXPECT_EQ(result.outputBuffer[1023999], 1.0f);
}

}  // namespace
}  // namespace qz5m::synth

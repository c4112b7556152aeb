// NoteSequence: the new length, the replay rate of each note, rests,
// continues, and running out of sound.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "synth/program_builder.h"
#include "synth/synth_steps.h"
#include "synth_test_support.h"

namespace qz5m::synth {
namespace {

using namespace build;
using Notes = std::array<uint8_t, noteSequenceSteps>;

constexpr uint8_t rest = 254;
constexpr uint8_t hold = 255;  // continue

Notes allNotes(uint8_t note)
{
    Notes notes;
    notes.fill(note);
    return notes;
}

// A machine whose sound counts 1, 2, 3 ... (so 0.0 only means silence).
SynthMachine countingMachine(int length)
{
    std::vector<float> sound(length);
    for (int i = 0; i < length; ++i) {
        sound[i] = float(i + 1);
    }
    return testing::machineWithSound(sound);
}

TEST(NoteSequence, LengthIsSixteenSixteenthNotesAtTheTempo)
{
    const struct {
        int tempo;
        int32_t stepLength;
    } cases[] = {{125, 5292}, {130, 5088}, {21, 31500}, {20, 33075}, {255, 2594}, {1, 661500}};
    for (const auto& c : cases) {
        SynthMachine machine = countingMachine(1024);
        testing::run(machine, noteSequence(c.tempo, allNotes(69)));
        EXPECT_EQ(machine.sampleLength, 16 * c.stepLength) << c.tempo;
        EXPECT_EQ(machine.outputBuffer.size(), std::size_t(16 * c.stepLength)) << c.tempo;
        EXPECT_EQ(machine.headerLength, 1024) << c.tempo;
    }
}

TEST(NoteSequence, Note69ReplaysEachStepFromTheStartAtItsOwnSpeed)
{
    SynthMachine machine = countingMachine(10240);  // longer than a step
    testing::run(machine, noteSequence(130, allNotes(69)));
    for (int k = 0; k < 16; ++k) {
        for (int j = 0; j < 5088; ++j) {
            ASSERT_EQ(machine.outputBuffer[k * 5088 + j], float(j + 1)) << k << ":" << j;
        }
    }
}

TEST(NoteSequence, NotesSetTheRateInSemitonesAround69)
{
    // Note 60: float(32 * 261.63) / 14080.
    const float middleC = float(double(float(32 * double(noteFrequencyTable[0]))) / 14080.0);
    EXPECT_NEAR(middleC, 0.5946137, 1e-7);
    const struct {
        uint8_t note;
        float rate;
    } cases[] = {{57, 0.5f}, {81, 2.0f}, {69, 1.0f}, {60, middleC}};
    for (const auto& c : cases) {
        SynthMachine machine = countingMachine(20000);
        Notes notes = allNotes(rest);
        notes[0] = c.note;
        testing::run(machine, noteSequence(130, notes));
        // Sample j of the step reads the sound at trunc(pos), pos summed in float.
        float pos = 0.0f;
        for (int j = 0; j < 5088; ++j) {
            ASSERT_EQ(machine.outputBuffer[j], float(int(pos) + 1)) << int(c.note) << ":" << j;
            pos = float(double(c.rate) + double(pos));
        }
    }
}

TEST(NoteSequence, ReplayRunningPastTheSoundIsSilentForTheRestOfItsStep)
{
    SynthMachine machine = countingMachine(100);
    Notes notes = allNotes(69);
    testing::run(machine, noteSequence(130, notes));
    EXPECT_EQ(machine.outputBuffer[99], 100.0f);
    EXPECT_EQ(machine.outputBuffer[100], 0.0f);
    EXPECT_EQ(machine.outputBuffer[5087], 0.0f);
    EXPECT_EQ(machine.outputBuffer[5088], 1.0f);  // the next note plays again
}

TEST(NoteSequence, RestThenContinuePlaysTheFirstSampleOnce)
{
    // The rest sets phase 0 and the rate of note 254 (about 43,739 source
    // samples per sample): the continue plays sample 0, then runs out.
    SynthMachine machine = countingMachine(10000);
    Notes notes = allNotes(rest);
    notes[1] = hold;
    testing::run(machine, noteSequence(130, notes));
    for (int j = 0; j < 5088; ++j) {
        ASSERT_EQ(machine.outputBuffer[j], 0.0f) << j;
    }
    EXPECT_EQ(machine.outputBuffer[5088], 1.0f);
    for (int j = 5089; j < 2 * 5088; ++j) {
        ASSERT_EQ(machine.outputBuffer[j], 0.0f) << j;
    }
}

TEST(NoteSequence, ContinueBeforeAnyNoteIsSilentUntilANoteSetsARate)
{
    SynthMachine machine = countingMachine(10000);
    Notes notes = allNotes(hold);
    notes[2] = 69;
    testing::run(machine, noteSequence(130, notes));
    for (int j = 0; j < 2 * 5088; ++j) {
        ASSERT_EQ(machine.outputBuffer[j], 0.0f) << j;
    }
    EXPECT_EQ(machine.outputBuffer[2 * 5088], 1.0f);
    EXPECT_EQ(machine.outputBuffer[3 * 5088], float(5088 + 1));  // continues note 69
}

TEST(NoteSequence, TempoZeroLeavesTheSoundAlone)
{
    SynthMachine machine = countingMachine(300);
    testing::run(machine, noteSequence(0, allNotes(69)));
    EXPECT_EQ(machine.sampleLength, 300);
    EXPECT_EQ(machine.outputBuffer[299], 300.0f);
}

TEST(NoteSequence, LaterStepsWorkOnTheNewLengthEvenBeyondTheSlotCapacity)
{
    // Tempo 20 gives 529,200 samples, past the slots' 524,288: an oscillator
    // after it fills the whole new length and reads its slot's fill beyond.
    const auto bytes = program(1, slotEnvelope(1, 0, 0, 100, 0, 0, 0, 0, 100, 0), noteSequence(20, allNotes(69)),
                               square(0, 1000, 0, 1, 0), modulatedGain(100, 1));
    const SynthResult result = runSynthProgram(bytes);
    ASSERT_EQ(result.resultLength, 529200);
    // The envelope was written for 512 samples; the square reads slot 1 by
    // index, the gain at 512/529200 per sample (always element 0 here).
    EXPECT_EQ(result.outputBuffer[0], 1000.0f);
    EXPECT_EQ(result.outputBuffer[511], 1000.0f);
    EXPECT_EQ(result.outputBuffer[512], 0.0f);
    EXPECT_EQ(result.outputBuffer[529199], 0.0f);
}

}  // namespace
}  // namespace qz5m::synth

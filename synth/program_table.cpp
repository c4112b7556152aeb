/*
 * Builds the fifteen synthesizer programs as constexpr byte tables with the build helpers, then
 * publishes three tables that share one position index: the program bytes, an offset table, and
 * the instrument number each program belongs to. Reordering, adding or removing a program means
 * editing all three at the same position, or the tables pair a program with the wrong offset and
 * number.
 */
#include "synth/program_table.h"

#include "synth/program_builder.h"

namespace qz5m::synth {
namespace {

using namespace build;

// Operands in record order; slotEnvelope's first operand is its slot.
constexpr auto instrument1 = program(39,
    slotEnvelope(1, 0, 19, 0, 100, 0, 0, 0, 0, 100),
    slotEnvelope(2, 0, 0, 0, 0, 0, 100, 5, 0, 0),
    sine(300, 32767, 1, 0, 0),
    sine(440, 32767, 1, 0, 0),
    sine(438, 32767, 2, 1, 0),
    modulatedGain(100, 1));

constexpr auto instrument2 = program(33,
    slotEnvelope(1, 0, 4, 0, 100, 0, 0, 0, 100, 0),
    noise(32767, 1),
    twoStageHighPass(20884, 76, 25926, 20, 0, 0, 0, 0),
    modulatedGain(100, 0));

constexpr auto instrument3 = program(17,
    slotEnvelope(1, 0, 4, 0, 22, 0, 30, 67, 100, 0),
    noise(32767, 1),
    twoStageHighPass(15843, 76, 19373, 20, 0, 0, 0, 0),
    modulatedGain(100, 0));

// Instruments 4 and 5 share a program; their noise differs because each
// draws its own stretch of the random sequence.
constexpr auto instrument4 = program(17,
    slotEnvelope(1, 0, 4, 0, 22, 0, 30, 67, 100, 0),
    noise(32767, 1),
    resonantLowPass(2881, 20, 0, 0),
    twoStageHighPass(28949, 76, 22325, 20, 0, 0, 0, 0),
    modulatedGain(100, 0));

// A byte-for-byte copy of instrument4's program, so the two entries hold identical records.
constexpr auto instrument5 = instrument4;

constexpr auto instrument6 = program(17,
    slotEnvelope(1, 0, 4, 0, 80, 0, 41, 19, 100, 0),
    noise(32767, 1),
    resonantLowPass(303, 19, 0, 0),
    twoStageHighPass(5401, 78, 6841, 5, 0, 0, 0, 0),
    modulatedGain(100, 0));

constexpr auto instrument7 = program(33,
    slotEnvelope(1, 0, 0, 0, 54, 0, 0, 0, 100, 0),
    sine(220, 9831, 1, 1, 0),
    noise(16384, 1),
    driftingDelay(5, 9),
    twoStageHighPass(2881, 10, 1440, 20, 0, 0, 0, 0),
    echo(7, 12),
    modulatedGain(90, 1));

constexpr auto instrument8 = program(33,
    slotEnvelope(1, 0, 0, 0, 59, 0, 0, 0, 100, 0),
    square(490, 16384, 1, 1, 0),
    noise(16384, 1),
    driftingDelay(3, 22),
    echo(9, 5),
    modulatedGain(100, 0));

constexpr auto instrument9 = program(42,
    slotEnvelope(1, 0, 0, 0, 46, 0, 21, 56, 100, 0),
    sine(1760, 16384, 1, 1, 0),
    sine(3320, 16384, 1, 1, 0),
    modulatedGain(85, 0));

constexpr auto instrument11 = program(64,
    slotEnvelope(1, 0, 4, 0, 28, 0, 27, 50, 100, 0),
    saw(220, 32767, 0, 1, 0),
    resonantLowPass(440, 1, 0, 0),
    twoStageHighPass(220, 2, 32767, 5, 0, 0, 0, 0),
    modulatedGain(100, 0));

constexpr auto instrument12 = program(163,
    slotEnvelope(1, 0, 0, 0, 100, 0, 67, 0, 100, 0),
    saw(440, 16384, 0, 0, 0),
    saw(880, 16384, 0, 0, 0),
    driftingDelay(1, 1),
    resonantLowPass(880, 52, 1, 0),
    twoStageHighPass(21459, 11, 1080, 7, 0, 0, 0, 0),
    modulatedGain(57, 0));

constexpr auto instrument13 = program(188,
    saw(880, 16384, 0, 0, 0),
    saw(1760, 16384, 0, 0, 0),
    saw(880, 9831, 0, 0, 1),
    driftingDelay(11, 7),
    resonantLowPass(1440, 4, 0, 0),
    twoStageHighPass(2521, 5, 9002, 60, 0, 0, 0, 0),
    modulatedGain(60, 0));

constexpr auto instrument14 = program(163,
    saw(440, 16384, 0, 0, 0),
    square(440, 16384, 0, 0, 0),
    triangle(880, 16384, 0, 0, 0),
    driftingDelay(3, 22),
    resonantLowPass(2160, 2, 0, 0),
    twoStageHighPass(5761, 10, 1440, 20, 0, 0, 0, 0),
    modulatedGain(100, 0));

constexpr auto instrument15 = program(64,
    saw(220, 16384, 0, 0, 0),
    saw(110, 16384, 0, 0, 0),
    saw(880, 16524, 0, 0, 0),
    fold(3, 4),
    driftingDelay(9, 7),
    resonantLowPass(440, 4, 0, 0),
    twoStageHighPass(2881, 60, 1080, 3, 0, 0, 0, 0),
    echo(50, 25),
    modulatedGain(60, 0));

constexpr auto instrument16 = program(147,
    slotEnvelope(1, 0, 100, 0, 0, 0, 0, 0, 100, 49),
    saw(440, 16384, 0, 0, 0),
    saw(880, 16384, 0, 0, 0),
    saw(1760, 16384, 0, 0, 1),
    driftingDelay(1, 2),
    resonantLowPass(2881, 1, 1, 0),
    twoStageHighPass(19084, 65, 5401, 20, 0, 0, 0, 0),
    modulatedGain(100, 0));

}  // namespace

// One entry more than there are programs, ascending through the fifteen positions and ending with
// 0.
constexpr std::array<uint32_t, bakedProgramCount + 1> sampleOffsetTable = {
    50424,  90643,  124718, 142409, 160100, 177791, 195482, 229557,
    263632, 307206, 373025, 540220, 733015, 900210, 966029, 0};

// Position here is the index shared with sampleOffsetTable and bakedInstrumentTable.
constexpr std::array<SynthProgram, bakedProgramCount> synthProgramTable = {
    SynthProgram(instrument1),  SynthProgram(instrument2),  SynthProgram(instrument3),
    SynthProgram(instrument4),  SynthProgram(instrument5),  SynthProgram(instrument6),
    SynthProgram(instrument7),  SynthProgram(instrument8),  SynthProgram(instrument9),
    SynthProgram(instrument11), SynthProgram(instrument12), SynthProgram(instrument13),
    SynthProgram(instrument14), SynthProgram(instrument15), SynthProgram(instrument16)};

// Instrument 10 has no entry, so from position 9 onward the stored number is one more than the
// position plus one.
constexpr std::array<int, bakedProgramCount> bakedInstrumentTable = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};

}  // namespace qz5m::synth

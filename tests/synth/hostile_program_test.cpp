// Programs no song contains: random records with random operands. Every
// one must run to completion without reading or writing outside its
// buffers (the sanitizer builds check that) and give a sound of the length
// its header and note sequences imply.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "synth/synth_machine.h"

namespace qz5m::synth {
namespace {

constexpr uint8_t stepOpcodes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                   0x0A, 0x0B, 0x81, 0x84, 0x88};

std::vector<uint8_t> randomProgram(std::mt19937& random, int32_t& expectedLength)
{
    std::uniform_int_distribution<int> byte(0, 255);
    const int lengthUnits = std::uniform_int_distribution<int>(0, 6)(random);
    std::vector<uint8_t> program = {uint8_t(lengthUnits), 0};
    expectedLength = lengthUnits * samplesPerLengthUnit;
    const int steps = std::uniform_int_distribution<int>(1, 7)(random);
    for (int s = 0; s < steps; ++s) {
        const uint8_t opcode = stepOpcodes[std::uniform_int_distribution<int>(0, std::size(stepOpcodes) - 1)(random)];
        program.push_back(opcode);
        for (int b = 1; b < recordSize(opcode); ++b) {
            program.push_back(uint8_t(byte(random)));
        }
        if (opcode == uint8_t(SynthOpcode::NoteSequence)) {
            // Keep the sound short enough for a quick test; tempo 0 is kept.
            uint8_t& tempo = program[program.size() - noteSequenceRecordSize + 1];
            if (tempo != 0 && tempo < 60) {
                tempo = uint8_t(60 + tempo);
            }
            if (tempo != 0) {
                expectedLength = noteSequenceSteps * (44100 * 60 / (4 * tempo));
            }
        }
    }
    program.push_back(0xFF);
    return program;
}

TEST(HostilePrograms, RandomRecordsRunToTheEndWithinTheirBuffers)
{
    std::mt19937 random(20240611);
    for (int n = 0; n < 300; ++n) {
        int32_t expectedLength = 0;
        const std::vector<uint8_t> program = randomProgram(random, expectedLength);
        const SynthResult result = runSynthProgram(program);
        ASSERT_EQ(result.resultLength, expectedLength) << "program " << n;
        ASSERT_EQ(result.outputBuffer.size(), std::size_t(expectedLength)) << "program " << n;
    }
}

TEST(HostilePrograms, TruncatedProgramsStopAtTheirLastByte)
{
    std::mt19937 random(7);
    for (int n = 0; n < 50; ++n) {
        int32_t expectedLength = 0;
        std::vector<uint8_t> program = randomProgram(random, expectedLength);
        // Every prefix, read through a span that ends exactly there.
        for (std::size_t size = 0; size < program.size(); ++size) {
            const std::vector<uint8_t> prefix(program.begin(), program.begin() + size);
            (void)runSynthProgram(prefix);
        }
    }
}

}  // namespace
}  // namespace qz5m::synth

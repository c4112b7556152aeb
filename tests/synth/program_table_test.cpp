// The fifteen programs of the song: sizes, lengths, step order and where
// their samples go.
#include <gtest/gtest.h>

#include <vector>

#include "synth/program_table.h"
#include "synth/synth_machine.h"

namespace qz5m::synth {
namespace {

// Byte size of the song image that the sample areas must fill; the last test requires the final
// area to end exactly here.
constexpr uint32_t songImageSize = 1116557;

// Opcode bytes of each record, in order, found by walking the program.
std::vector<int> opcodesOf(SynthProgram program)
{
    std::vector<int> opcodes;
    // The walk starts after the header and steps by recordSize of each opcode byte; a size of 0
    // stops it, and it must then stand on the last byte, 0xFF.
    std::size_t at = programHeaderSize;
    while (at < program.size() && recordSize(program[at]) > 0) {
        opcodes.push_back(program[at]);
        at += recordSize(program[at]);
    }
    EXPECT_EQ(at, program.size() - 1) << "the walk must end on the last byte";
    EXPECT_EQ(program[at], 0xFF);
    return opcodes;
}

TEST(ProgramTable, EveryProgramHasItsByteCountLengthAndSteps)
{
    // Letter names for the opcode bytes expected in each row's steps list.
    enum : int { N = 0x00, W = 0x01, S = 0x02, Q = 0x03, T = 0x04, G = 0x05, L = 0x06, E = 0x07, D = 0x08,
                 F = 0x09, H = 0x0B, E1 = 0x81, E2 = 0x82 };
    const struct {
        int instrument;
        uint32_t offset;
        std::size_t bytes;
        int32_t samples;
        std::vector<int> steps;
    } table[bakedProgramCount] = {
        {1, 50424, 50, 19968, {E1, E2, S, S, S, G}},
        {2, 90643, 31, 16896, {E1, N, H, G}},
        {3, 124718, 31, 8704, {E1, N, H, G}},
        {4, 142409, 37, 8704, {E1, N, L, H, G}},
        {5, 160100, 37, 8704, {E1, N, L, H, G}},
        {6, 177791, 37, 8704, {E1, N, L, H, G}},
        {7, 195482, 45, 16896, {E1, S, N, D, H, E, G}},
        {8, 229557, 34, 16896, {E1, Q, N, D, E, G}},
        {9, 263632, 32, 21504, {E1, S, S, G}},
        {11, 307206, 41, 32768, {E1, W, L, H, G}},
        {12, 373025, 52, 83456, {E1, W, W, D, L, H, G}},
        {13, 540220, 50, 96256, {W, W, W, D, L, H, G}},
        {14, 733015, 50, 83456, {W, Q, T, D, L, H, G}},
        {15, 900210, 56, 32768, {W, W, W, F, D, L, H, E, G}},
        {16, 966029, 60, 75264, {E1, W, W, W, D, L, H, G}},
    };
    // For each baked program, checks its instrument number, sample offset, byte count, its record
    // order as found by the walk, and the sample count a real run produces.
    for (int k = 0; k < bakedProgramCount; ++k) {
        const auto& row = table[k];
        const SynthProgram program = synthProgramTable[k];
        EXPECT_EQ(bakedInstrumentTable[k], row.instrument);
        EXPECT_EQ(sampleOffsetTable[k], row.offset) << row.instrument;
        EXPECT_EQ(program.size(), row.bytes) << row.instrument;
        EXPECT_EQ(opcodesOf(program), row.steps) << row.instrument;
        EXPECT_EQ(runSynthProgram(program).resultLength, row.samples) << row.instrument;
    }
    // The offset table has one entry more than there are programs, and that extra entry is zero.
    EXPECT_EQ(sampleOffsetTable[bakedProgramCount], 0u);
}

TEST(ProgramTable, InstrumentsFourAndFiveShareTheirBytes)
{
    const SynthProgram four = synthProgramTable[3];
    const SynthProgram five = synthProgramTable[4];
    // The four-iterator std::equal also compares lengths, so both programs must match in size as
    // well as in bytes.
    EXPECT_TRUE(std::equal(four.begin(), four.end(), five.begin(), five.end()));
}

TEST(ProgramTable, SampleAreasFitTheSongImageWithoutOverlapping)
{
    uint64_t previousEnd = 0;
    for (int k = 0; k < bakedProgramCount; ++k) {
        const SynthProgram program = synthProgramTable[k];
        // 512 times the little-endian 16-bit header value: instrument 1's header value of 39 gives
        // 19968 samples.
        const uint64_t samples = 512u * (program[0] | (program[1] << 8));
        // Two bytes per sample: instrument 1 at 50424 ends at 90360, before instrument 2 at 90643.
        const uint64_t end = sampleOffsetTable[k] + 2 * samples;
        // Areas must rise in order without overlapping; gaps between them are allowed.
        EXPECT_GE(sampleOffsetTable[k], previousEnd) << k;
        EXPECT_LE(end, songImageSize) << k;
        previousEnd = end;
    }
    // Instrument 16 at 966029 plus 2 × 75264 gives 1116557.
    EXPECT_EQ(previousEnd, songImageSize);  // the last area ends the image
}

}  // namespace
}  // namespace qz5m::synth

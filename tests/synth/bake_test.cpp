// From programs to the song image: conversion, delta coding, writing only
// inside the sample areas, and the bake on a missing resource.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

#include "synth/bake.h"
#include "synth/music_bake.h"
#include "synth/program_builder.h"
#include "synth/program_table.h"
#include "synth/sample_render.h"

namespace qz5m::synth {
namespace {

using namespace build;

constexpr std::size_t songImageSize = 1116557;

int16_t readLittleEndian(const std::vector<uint8_t>& image, std::size_t at)
{
    return static_cast<int16_t>(image[at] | (image[at + 1] << 8));
}

// What a loader gets back: running sums of the stored differences.
std::vector<int16_t> decodeDeltas(const std::vector<uint8_t>& image, std::size_t offset, std::size_t count)
{
    std::vector<int16_t> values(count);
    uint16_t sum = 0;
    for (std::size_t j = 0; j < count; ++j) {
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(readLittleEndian(image, offset + 2 * j)));
        values[j] = static_cast<int16_t>(sum);
    }
    return values;
}

std::vector<int16_t> toVector(const HeapArray<int16_t>& pcm) { return {pcm.begin(), pcm.end()}; }

TEST(ConvertSample, ClampsToPlusMinus32767ThenTruncates)
{
    const struct {
        float in;
        int16_t out;
    } cases[] = {{32767.9f, 32767}, {40000.0f, 32767},  {-32767.5f, -32767}, {-40000.0f, -32767},
                 {0.99f, 0},        {-0.99f, 0},        {-32768.0f, -32767}, {1234.75f, 1234},
                 {-1234.75f, -1234}, {1e30f, 32767},    {-std::numeric_limits<float>::infinity(), -32767},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(convertSample(c.in), c.out) << c.in;
    }
}

TEST(WriteDeltaCoded, StoresDifferencesModulo65536LowByteFirst)
{
    const struct {
        std::vector<int16_t> values;
        std::vector<int16_t> stored;
    } cases[] = {
        {{100, 300, -200}, {100, 200, -500}},
        {{32767, -32767}, {32767, 2}},
        {{-32767, 32767}, {-32767, -2}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // An odd offset: values land on odd byte positions.
        std::vector<uint8_t> image(2 * c.values.size() + 3, 0xAA);
        writeDeltaCoded(image.data() + 1, c.values);
        EXPECT_EQ(image[0], 0xAA);
        EXPECT_EQ(image[image.size() - 2], 0xAA);
        for (std::size_t j = 0; j < c.stored.size(); ++j) {
            EXPECT_EQ(readLittleEndian(image, 1 + 2 * j), c.stored[j]) << j;
        }
        EXPECT_EQ(decodeDeltas(image, 1, c.values.size()), c.values);
    }
    std::vector<uint8_t> bytes(4);
    const std::vector<int16_t> one = {0x1234};
    writeDeltaCoded(bytes.data() + 1, one);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0x34, 0x12, 0}));
}

TEST(RenderProgramsIntoImage, WritesTheFifteenAreasAndNothingElse)
{
    std::vector<uint8_t> image(songImageSize, 0);
    renderProgramsIntoImage(image, sampleOffsetTable, synthProgramTable);

    RandomSequence random;  // the same random values, in the same order
    std::vector<bool> inside(songImageSize, false);
    for (int k = 0; k < bakedProgramCount; ++k) {
        const std::vector<int16_t> pcm = toVector(renderProgramPcm(synthProgramTable[k], random));
        const std::size_t offset = sampleOffsetTable[k];
        ASSERT_EQ(decodeDeltas(image, offset, pcm.size()), pcm) << "instrument " << bakedInstrumentTable[k];
        std::fill(inside.begin() + offset, inside.begin() + offset + 2 * pcm.size(), true);
    }
    for (std::size_t i = 0; i < songImageSize; ++i) {
        ASSERT_TRUE(inside[i] || image[i] == 0) << "byte " << i << " outside every sample area";
    }
    // Program 2 starts at an odd offset: its first value's low byte is there.
    RandomSequence again;
    (void)renderProgramPcm(synthProgramTable[0], again);
    const std::vector<int16_t> second = toVector(renderProgramPcm(synthProgramTable[1], again));
    EXPECT_EQ(sampleOffsetTable[1] % 2, 1u);
    EXPECT_EQ(readLittleEndian(image, sampleOffsetTable[1]), second[0]);
}

TEST(RenderProgramsIntoImage, ResultsThatWouldNotFitAreNotWrittenButStillRun)
{
    // Two noise programs of 512 samples. The first's area would end one byte
    // past a 2,000-byte image; it is skipped, yet it still draws its random
    // values, so the second gets what it would get after it.
    const auto noisy = program(1, noise(1000, 0));
    const std::array<SynthProgram, 2> programs = {SynthProgram(noisy), SynthProgram(noisy)};
    const std::array<uint32_t, 3> offsets = {2000 - 1023, 1, 0};
    std::vector<uint8_t> image(2000, 0);
    renderProgramsIntoImage(image, offsets, programs);

    RandomSequence random;
    (void)renderProgramPcm(noisy, random);
    const std::vector<int16_t> second = toVector(renderProgramPcm(noisy, random));
    EXPECT_EQ(decodeDeltas(image, 1, 512), second);
    for (std::size_t i = 1025; i < image.size(); ++i) {
        ASSERT_EQ(image[i], 0) << i;
    }
    EXPECT_EQ(image[0], 0);
}

TEST(RenderProgramsIntoImage, StopsAtTheZeroOffsetOrTheShorterTable)
{
    const auto loud = program(1, square(0, 1000, 0, 0, 0));
    const std::array<SynthProgram, 1> programs = {SynthProgram(loud)};
    std::vector<uint8_t> image(4096, 0);
    // Offsets go on, but there is only one program.
    const std::array<uint32_t, 3> offsets = {2, 2048, 0};
    renderProgramsIntoImage(image, offsets, programs);
    EXPECT_EQ(readLittleEndian(image, 2), 1000);
    EXPECT_EQ(readLittleEndian(image, 4), 0);
    EXPECT_EQ(image[2048], 0);
    // A zero offset ends the table before anything is written.
    std::vector<uint8_t> untouched(4096, 0);
    const std::array<uint32_t, 2> empty = {0, 2};
    renderProgramsIntoImage(untouched, empty, programs);
    EXPECT_EQ(untouched, std::vector<uint8_t>(4096, 0));
}

TEST(BakeSongSamples, MissingResourceBakesNothingAndReturns)
{
    // This platform's resource lookup finds no song: the bake must simply
    // return (nothing to copy back).
    bakeSongSamples();
    SUCCEED();
}

}  // namespace
}  // namespace qz5m::synth

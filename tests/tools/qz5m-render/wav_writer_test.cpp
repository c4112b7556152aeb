// The WAV writer: header fields for mono and stereo, sizes patched on
// close, little-endian data, and clear errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "signal_stats.h"
#include "tool_files.h"
#include "wav_writer.h"

namespace qz5m::render {
namespace {

// Header fields follow from the format. For example, stereo at 44100 Hz gives a byteRate of
// 44100*2*2 = 176400 and a blockAlign of 4, and four samples give a dataSize of 8 and a riffSize
// of 36+8 = 44.
TEST(WavWriter, HeaderDescribesTheFormatAndTheData)
{
    const struct {
        WavFormat format;
        std::vector<int16_t> samples;
    } cases[] = {
        {{1, 44100}, {0, 1, -1, 32767, -32768, 0x1234}},
        {{2, 44100}, {100, -100, 200, -200}},  // left first
        {{1, 22050}, {}},
    };
    const tools::testing::ScratchDirectory scratch;
    for (const auto& c : cases) {
        // Every case writes to the same path, so each write has to replace the previous file
        // completely for the size checks to hold.
        const std::string path = scratch.file("header.wav");
        std::string error;
        ASSERT_TRUE(writeWavFile(path, c.format, c.samples, error)) << error;
        const tools::testing::WavFile wav = tools::testing::readWavFile(path);
        // Two bytes per value whatever the channel count, since the samples are interleaved.
        const uint32_t dataBytes = uint32_t(2 * c.samples.size());
        EXPECT_EQ(wav.riff, "RIFF");
        EXPECT_EQ(wav.riffSize, 36 + dataBytes);
        EXPECT_EQ(wav.wave, "WAVE");
        EXPECT_EQ(wav.fmt, "fmt ");
        EXPECT_EQ(wav.fmtSize, 16u);
        EXPECT_EQ(wav.formatTag, 1);
        EXPECT_EQ(wav.channels, c.format.channels);
        EXPECT_EQ(wav.sampleRate, uint32_t(c.format.sampleRate));
        EXPECT_EQ(wav.byteRate, uint32_t(c.format.sampleRate * 2 * c.format.channels));
        EXPECT_EQ(wav.blockAlign, 2 * c.format.channels);
        EXPECT_EQ(wav.bitsPerSample, 16);
        EXPECT_EQ(wav.data, "data");
        EXPECT_EQ(wav.dataSize, dataBytes);
        EXPECT_EQ(wav.fileSize, 44 + dataBytes);
        EXPECT_EQ(wav.samples, c.samples);
    }
}

// The sizes are only known at the end. Two blocks of 5000 stereo frames give 2 bytes * 2 channels
// * 2 blocks * 5000 = 40000 data bytes, which appear in the header only if close() goes back and
// patches it.
TEST(WavWriter, StreamsInPiecesAndPatchesTheSizesOnClose)
{
    const tools::testing::ScratchDirectory scratch;
    const std::string path = scratch.file("stream.wav");
    WavWriter writer;
    ASSERT_TRUE(writer.open(path, {2, 44100}));
    std::vector<int16_t> block(2 * 5000);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = int16_t(i);
    }
    ASSERT_TRUE(writer.write(block));
    ASSERT_TRUE(writer.write(block));
    ASSERT_TRUE(writer.close());
    const tools::testing::WavFile wav = tools::testing::readWavFile(path);
    EXPECT_EQ(wav.dataSize, 2u * 2 * 2 * 5000);
    EXPECT_EQ(wav.samples.size(), 2u * block.size());
    // Index block.size()+7 lies in the second block and holds 7, so the second write was appended
    // after the first.
    EXPECT_EQ(wav.samples[block.size() + 7], 7);
}

// openStream takes the data size up front: 8 bytes is two stereo frames. It writes the header with
// that size, refuses a write that goes past it, and labels errors with the given name.
TEST(WavWriter, StreamsWithTheSizesAnnouncedWhereItCannotSeek)
{
    const tools::testing::ScratchDirectory scratch;
    const std::string path = scratch.file("piped.wav");
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    WavWriter writer;
    ASSERT_TRUE(writer.openStream(stream, "standard output", {2, 44100}, 8));
    const std::vector<int16_t> frames = {1, -1, 2, -2};
    ASSERT_TRUE(writer.write(frames));
    EXPECT_FALSE(writer.write(frames)) << "more than announced";
    EXPECT_NE(writer.error().find("'standard output'"), std::string::npos) << writer.error();
    std::fclose(stream);  // the writer leaves the stream open
    // The refused write added nothing: the file holds exactly the four announced values.
    const tools::testing::WavFile wav = tools::testing::readWavFile(path);
    EXPECT_EQ(wav.riffSize, 36u + 8);
    EXPECT_EQ(wav.dataSize, 8u);
    EXPECT_EQ(wav.samples, frames);

    std::FILE* shortStream = std::fopen(path.c_str(), "wb");
    ASSERT_NE(shortStream, nullptr);
    WavWriter early;
    ASSERT_TRUE(early.openStream(shortStream, "standard output", {2, 44100}, 8));
    // Two values make one stereo frame, only 4 of the 8 announced bytes.
    ASSERT_TRUE(early.write(std::vector<int16_t>{1, 2}));
    EXPECT_FALSE(early.close()) << "fewer than announced";
    std::fclose(shortStream);
}

TEST(WavWriter, ReportsWhatWentWrong)
{
    std::string error;
    EXPECT_FALSE(writeWavFile("/nonexistent-dir/x.wav", {1, 44100}, {}, error));
    // The message is "cannot write '<path>': " followed by the system's error text.
    EXPECT_EQ(error, "cannot write '/nonexistent-dir/x.wav': No such file or directory");

    const tools::testing::ScratchDirectory scratch;
    WavWriter writer;
    ASSERT_TRUE(writer.open(scratch.file("frames.wav"), {2, 44100}));
    // Three values cannot split into stereo frames of two.
    const std::vector<int16_t> oddCount = {1, 2, 3};
    EXPECT_FALSE(writer.write(oddCount));
    EXPECT_NE(writer.error().find("whole frames"), std::string::npos);
}

// rms = sqrt((9+16+0+0)/4) = sqrt(6.25) = 2.5. The peak is wider than int16_t, since -32768 has
// magnitude 32768. An empty input yields 0 for both.
TEST(MeasureSignal, PeakIsTheLargestMagnitudeAndRmsTheQuadraticMean)
{
    const std::vector<int16_t> samples = {3, -4, 0, 0};
    const SignalStats stats = measureSignal(samples);
    EXPECT_EQ(stats.peak, 4);
    EXPECT_DOUBLE_EQ(stats.rms, 2.5);
    const std::vector<int16_t> lowest = {-32768};
    EXPECT_EQ(measureSignal(lowest).peak, 32768);
    EXPECT_EQ(measureSignal({}).peak, 0);
    EXPECT_EQ(measureSignal({}).rms, 0.0);
}

}  // namespace
}  // namespace qz5m::render

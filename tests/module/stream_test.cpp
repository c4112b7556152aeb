// The stream callback table, the loader-side operations and their null-handle
// rules, and the position contract shared by the resource and file streams.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "module/file_stream.h"
#include "module/music_resource.h"
#include "module/resource_stream.h"
#include "module/stream.h"
#include "platform/resource.h"
#include "tests/support/temp_file.h"

namespace qz5m::song {
namespace {

// Counts every call made to the stubs below; countingOpen returns this counter's address as the
// stream, so a test can check that the handle carries it.
int callbackCalls = 0;
void* countingOpen(const char*)
{
    ++callbackCalls;
    return &callbackCalls;
}
void* failingOpen(const char*)
{
    ++callbackCalls;
    return nullptr;
}
void countingClose(void*) { ++callbackCalls; }
// Returns a fixed 7 without writing the buffer, and tell returns a fixed 9, so forwarded results
// can be told apart from defaults.
int32_t countingRead(void*, int32_t, void*)
{
    ++callbackCalls;
    return 7;
}
void countingSeek(void*, int32_t, int32_t) { ++callbackCalls; }
int32_t countingTell(void*)
{
    ++callbackCalls;
    return 9;
}

class StreamCallbacksTest : public ::testing::Test {
protected:
    // Each test starts with a complete counting table and a zero count; TearDown clears the table
    // so later tests see no callbacks installed.
    void SetUp() override
    {
        callbackCalls = 0;
        installStreamCallbacks(countingOpen, countingClose, countingRead, countingSeek, countingTell);
    }
    void TearDown() override { installStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr); }
};

TEST_F(StreamCallbacksTest, OneNullCallbackClearsACompleteTable)
{
    // For each of the five slots in turn, a full table is installed and then one with only that
    // slot null; the whole table must then be cleared, not just that entry.
    for (int missing = 0; missing < 5; ++missing) {
        installStreamCallbacks(countingOpen, countingClose, countingRead, countingSeek, countingTell);
        ASSERT_TRUE(streamCallbacksInstalled());
        installStreamCallbacks(missing == 0 ? nullptr : countingOpen, missing == 1 ? nullptr : countingClose,
                               missing == 2 ? nullptr : countingRead, missing == 3 ? nullptr : countingSeek,
                               missing == 4 ? nullptr : countingTell);
        const StreamCallbacks& table = installedStreamCallbacks();
        EXPECT_FALSE(streamCallbacksInstalled()) << "missing " << missing;
        EXPECT_TRUE(!table.open && !table.close && !table.read && !table.seek && !table.tell) << "missing " << missing;
    }
}

TEST_F(StreamCallbacksTest, NullHandleCallsNoCallback)
{
    // With a null handle, read returns 0 and leaves the buffer alone, tell returns 0, seek and
    // close do nothing, and no callback is called.
    char buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(streamRead(buffer, 4, nullptr), 0);
    EXPECT_EQ(streamTell(nullptr), 0);
    streamSeek(nullptr, 5, seekFromStart);
    streamClose(nullptr);
    EXPECT_EQ(callbackCalls, 0);
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(StreamCallbacksTest, OperationsForwardToTheCallbacks)
{
    // Open, read, tell, seek and close call their callback once each, five calls in all; read and
    // tell return the stubs' 7 and 9 unchanged.
    StreamHandle* handle = streamOpen("song");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->stream, &callbackCalls);
    char buffer[8];
    EXPECT_EQ(streamRead(buffer, 8, handle), 7);
    EXPECT_EQ(streamTell(handle), 9);
    streamSeek(handle, 1, seekFromCurrent);
    streamClose(handle);
    EXPECT_EQ(callbackCalls, 5);
}

TEST_F(StreamCallbacksTest, FailedOpenAndMissingCallbacksGiveNoHandle)
{
    // The failing open is called once and streamOpen returns null; the count stays 1, so no close
    // callback runs on the failed open.
    installStreamCallbacks(failingOpen, countingClose, countingRead, countingSeek, countingTell);
    EXPECT_EQ(streamOpen("song"), nullptr);  // the handle is released (the leak checker would see it)
    EXPECT_EQ(callbackCalls, 1);
    installStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    // With the table cleared there is no open callback to call, and the result is null.
    EXPECT_EQ(streamOpen("song"), nullptr);
}

// Both position-keeping streams must behave the same: the resource stream over
// a buffer in memory and the file stream over the same bytes in a file.
struct ContractStream {
    std::string name;
    // Each entry builds a stream over the given bytes; the four function pointers are that
    // stream's own operations, and name labels the test instance.
    std::function<void*(const std::vector<uint8_t>&)> open;
    StreamClose close;
    StreamRead read;
    StreamSeek seek;
    StreamTell tell;
};

void PrintTo(const ContractStream& stream, std::ostream* out) { *out << stream.name; }

// Global so the bytes outlive the ResourceStream, which holds only a pointer into them.
std::vector<uint8_t> resourceBytes;

void* openResourceOver(const std::vector<uint8_t>& bytes)
{
    resourceBytes = bytes;
    // Size first, position 0, then the base pointer into resourceBytes.
    return new ResourceStream{static_cast<int32_t>(resourceBytes.size()), 0, resourceBytes.data()};
}

void* openFileWith(const std::vector<uint8_t>& bytes)
{
    const test::TempFile file(bytes);
    return fileStreamOpen(file.path());  // an open file stays readable after its removal
}

class StreamContractTest : public ::testing::TestWithParam<ContractStream> {
protected:
    void SetUp() override
    {
        // The bytes hold 0..99, so each byte equals its offset and the first byte read shows where
        // the read started.
        bytes.resize(100);
        std::iota(bytes.begin(), bytes.end(), uint8_t{0});
        stream = GetParam().open(bytes);
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override
    {
        // stream is null only when the ASSERT in SetUp failed.
        if (stream)
            GetParam().close(stream);
    }
    int32_t read(void* destination, int32_t count) { return GetParam().read(destination, count, stream); }
    void seek(int32_t offset, int32_t origin) { GetParam().seek(stream, offset, origin); }
    int32_t tell() { return GetParam().tell(stream); }

    std::vector<uint8_t> bytes;
    void* stream = nullptr;
};

TEST_P(StreamContractTest, ReadAcrossTheEndStopsThere)
{
    uint8_t buffer[10];
    std::memset(buffer, 0xEE, sizeof buffer);
    seek(96, seekFromStart);
    // Seeking to 96 leaves four bytes: the read returns 4, fills buffer[0..3] with 96..99, keeps
    // 0xEE after them and leaves the position at 100.
    EXPECT_EQ(read(buffer, 10), 4);
    EXPECT_EQ(buffer[0], 96);
    EXPECT_EQ(buffer[3], 99);
    EXPECT_EQ(buffer[4], 0xEE);
    EXPECT_EQ(tell(), 100);
    EXPECT_EQ(read(buffer, 10), 0);
    EXPECT_EQ(buffer[0], 96) << "a read at the end leaves the destination untouched";
}

TEST_P(StreamContractTest, ReadsInSequenceAfterSeeks)
{
    uint8_t buffer[3];
    seek(10, seekFromStart);
    ASSERT_EQ(read(buffer, 3), 3);
    EXPECT_EQ(buffer[0], 10);
    // Seeking 17 back from the end of 100 gives 83; reading 3 moves to 86, and seeking 6 back from
    // there gives 80.
    seek(-17, seekFromEnd);
    EXPECT_EQ(tell(), 83);
    ASSERT_EQ(read(buffer, 3), 3);
    EXPECT_EQ(buffer[0], 83);
    seek(-6, seekFromCurrent);
    ASSERT_EQ(read(buffer, 3), 3);
    EXPECT_EQ(buffer[0], 80);
}

struct SeekCase {
    int32_t start;
    int32_t offset;
    int32_t origin;
    int32_t expected;
};

TEST_P(StreamContractTest, SeeksClampIntoTheData)
{
    // Each case first seeks to 50, then applies the offset and origin; results clamp into 0..100,
    // the data size.
    const SeekCase cases[] = {
        {50, 0, seekFromEnd, 100},
        {50, -17, seekFromEnd, 83},
        {50, 1000000, seekFromCurrent, 100},
        {50, std::numeric_limits<int32_t>::max(), seekFromCurrent, 100},  // no overflow
        {50, 101, seekFromStart, 100},
        {50, -5, seekFromStart, 0},  // never negative: reads use the position as an offset
        {50, -1000, seekFromCurrent, 0},
        {50, std::numeric_limits<int32_t>::min(), seekFromCurrent, 0},
        {50, -101, seekFromEnd, 0},
        {50, 7, 3, 50},              // unknown origin: unchanged
        {50, 7, 0x100, 7},           // only the low 8 bits of the origin count
        {50, 7, 0x102, 100},
    };
    // In the last case the origin's low byte is 2 and acts as seekFromEnd, so 100 + 7 clamps to
    // 100.
    for (const SeekCase& c : cases) {
        seek(c.start, seekFromStart);
        seek(c.offset, c.origin);
        EXPECT_EQ(tell(), c.expected) << "offset " << c.offset << " origin " << c.origin;
    }
}

TEST_P(StreamContractTest, NegativeOrZeroCountReadsNothing)
{
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    seek(10, seekFromStart);
    // Negative and zero counts return 0, leave the position at 10 and write nothing.
    EXPECT_EQ(read(buffer, -4), 0);
    EXPECT_EQ(read(buffer, 0), 0);
    EXPECT_EQ(tell(), 10);
    EXPECT_EQ(buffer[0], 0xEE);
}

// Runs every contract test once for each stream; the lambda names each instance after its name
// field.
INSTANTIATE_TEST_SUITE_P(PositionStreams, StreamContractTest,
                         ::testing::Values(ContractStream{"Resource", openResourceOver, resourceClose, resourceRead,
                                                          resourceSeek, resourceTell},
                                           ContractStream{"File", openFileWith, fileStreamClose, fileStreamRead,
                                                          fileStreamSeek, fileStreamTell}),
                         [](const auto& info) { return info.param.name; });

TEST(ResourceStream, OpensTheMusicResourceWhateverTheName)
{
    // The resource is looked up directly to compare with what resourceOpen gives for an unrelated
    // name; when it is absent (null base) the size must be 0.
    const platform::ResourceBytes music = platform::findResource("music", 150);
    auto* stream = static_cast<ResourceStream*>(resourceOpen("anything"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->base, music.base);
    EXPECT_EQ(stream->size, music.base ? music.size : 0);
    EXPECT_EQ(stream->position, 0);
    resourceClose(stream);
}

TEST(ResourceStream, EmptyResourceReadsNothingAndSeeksStayAtZero)
{
    // With zero size and a null base, reads return 0 and every seek clamps to 0, whether from the
    // start or from the end.
    ResourceStream empty{0, 0, nullptr};
    uint8_t buffer[17];
    EXPECT_EQ(resourceRead(buffer, 17, &empty), 0);
    resourceSeek(&empty, 60, seekFromStart);
    EXPECT_EQ(resourceTell(&empty), 0);
    resourceSeek(&empty, -3, seekFromEnd);
    EXPECT_EQ(resourceTell(&empty), 0);
}

TEST(FileStream, FailedOpenReturnsNull)
{
    // A null path and a path that does not exist both give a null stream.
    EXPECT_EQ(fileStreamOpen(nullptr), nullptr);
    EXPECT_EQ(fileStreamOpen("/nonexistent/qz5m/song.xm"), nullptr);
}

}  // namespace
}  // namespace qz5m::song

// Loading from memory without the process's stream callbacks: the same song
// as through any stream, the same refusals and repairs, and handles that
// keep the callbacks they were opened with.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "module/stream.h"
#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/support/seed_songs.h"

namespace qz5m::song {
namespace {

// Deleter for Owned: each module that loadModuleFromMemory returns goes to releaseModule when its
// scope ends, including when an ASSERT stops the loop early.
struct Released {
    void operator()(Module* module) const { releaseModule(module); }
};
using Owned = std::unique_ptr<Module, Released>;

TEST(LoadFromMemory, GivesWhatTheStreamsGiveWithoutInstalledCallbacks)
{
    for (const auto& [name, builder] : test::seedSongs()) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> image = builder.xm();
        const test::LoadedModule streamed = test::loadBytes(image);
        // The table is cleared only after loadBytes has read through the installed memory stream,
        // so the next load can succeed only by reading the image directly.
        installStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
        LoadReport report;
        const Owned loaded(loadModuleFromMemory(image.data(), image.size(), &report));
        // Both paths must agree on refusal as well as on success: either both give a module or
        // neither does.
        ASSERT_EQ(loaded == nullptr, streamed == nullptr);
        if (loaded) {
            EXPECT_EQ(test::moduleInvariantFault(*loaded), "");
            EXPECT_EQ(test::moduleDifference(*loaded, *streamed), "");
        }
    }
}

TEST(LoadFromMemory, RefusalsAndRepairsAreReported)
{
    // The front seed song is the image, and each case loads a prefix of it of the given size.
    const std::vector<uint8_t> image = test::seedSongs().front().second.xm();
    const struct {
        size_t size;
        bool loads;
        bool repaired;
    } cases[] = {
        {0, false, false},
        {image.size() / 4, false, false},  // ends within the header or before the first pattern
        {image.size() - 1, true, true},     // the last byte of sample data missing
        {image.size(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        LoadReport report;
        const Owned loaded(loadModuleFromMemory(image.data(), c.size, &report));
        EXPECT_EQ(loaded != nullptr, c.loads);
        EXPECT_EQ(report.refusal.empty(), c.loads) << report.refusal;
        EXPECT_EQ(!report.repairs.empty(), c.repaired);
    }
    LoadReport report;
    // The size is one past the int32 maximum, far larger than image, so this case passes only if
    // the size is refused from its value alone; the report names the 2 GB limit.
    EXPECT_EQ(loadModuleFromMemory(image.data(), size_t{std::numeric_limits<int32_t>::max()} + 1, &report), nullptr);
    EXPECT_EQ(report.refusal, "the song is too large to load (2 GB or more)");
    // A null report pointer is accepted, and with no data the result is still null.
    EXPECT_EQ(loadModuleFromMemory(nullptr, 0, nullptr), nullptr);
}

TEST(LoadFromMemory, AnOpenHandleKeepsReadingThroughItsOwnCallbacks)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    // The memory stream over the four bytes is installed before the open, so the handle is created
    // while that stream's callbacks are current.
    test::installMemoryStream(bytes);
    StreamHandle* handle = streamOpen("");
    ASSERT_NE(handle, nullptr);
    // Clearing the table after the open checks that streamRead goes through the callbacks held by
    // the handle, not through the current table.
    installStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    uint8_t read[4] = {};
    EXPECT_EQ(streamRead(read, 4, handle), 4);
    EXPECT_EQ(read[3], 4);
    streamClose(handle);
    // streamClose runs the handle's own close callback, so the count of open memory streams
    // returns to zero.
    EXPECT_EQ(test::openMemoryStreams(), 0);
}

}  // namespace
}  // namespace qz5m::song

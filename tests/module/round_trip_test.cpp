// Loading builder.xm() gives exactly builder.module(): this keeps the fixture
// builder honest for the sequencer and mixer tests that use module() directly.
#include <gtest/gtest.h>

#include <filesystem>

#include "module/file_stream.h"
#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/support/seed_songs.h"
#include "tests/support/temp_file.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

void expectRoundTrip(const XmBuilder& song)
{
    const auto loaded = loadBytes(song.xm());
    ASSERT_TRUE(loaded);
    const auto built = song.module();
    EXPECT_EQ(moduleInvariantFault(*loaded), "");
    EXPECT_EQ(moduleDifference(*loaded, *built), "");
}

XmBuilder fullSong() { return seedSongs().front().second; }

TEST(RoundTrip, SeedSongs)
{
    for (const auto& [name, song] : seedSongs()) {
        SCOPED_TRACE(name);
        expectRoundTrip(song);
    }
}

TEST(RoundTrip, MinimalSongs)
{
    expectRoundTrip(XmBuilder());                           // one order entry naming a missing pattern
    expectRoundTrip(XmBuilder().order({2}).pattern(3, {}));  // slots beyond the stored patterns
    expectRoundTrip(XmBuilder().channels(32).order({0}).pattern(256, {{255, 31, {1, 1, 1, 1, 1}}}));
    expectRoundTrip(XmBuilder().order({0, 0}).songLength(1).pattern(1, {}));
}

TEST(RoundTrip, BuiltModuleMeetsTheInvariants)
{
    auto built = fullSong().module();
    built->tickCallback = loadBytes(fullSong().xm())->tickCallback;  // module() leaves it null
    EXPECT_EQ(moduleInvariantFault(*built), "");
}

TEST(FileStreamLoading, LoadsAFileByPath)
{
    const XmBuilder song = fullSong();
    const TempFile file(song.xm(), ".xm");
    const LoadedModule module(song::loadModuleFile(file.path()));
    ASSERT_TRUE(module);
    EXPECT_EQ(moduleDifference(*module, *song.module()), "");
}

TEST(FileStreamLoading, MissingFileOrDirectoryIsRefused)
{
    EXPECT_EQ(song::loadModuleFile("/nonexistent/qz5m/song.xm"), nullptr);
    EXPECT_EQ(song::loadModuleFile(std::filesystem::temp_directory_path().string().c_str()), nullptr);
}

}  // namespace
}  // namespace qz5m::test

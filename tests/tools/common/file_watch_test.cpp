// The file watch behind qz5m-play --watch, with the system's notification
// and by polling: a save in place, a save that renames a new file over the
// old one, and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "file_watch.h"
#include "tool_files.h"

namespace qz5m::tools {
namespace {

namespace fs = std::filesystem;
using testing::writeBytes;

class FileWatchTest : public ::testing::TestWithParam<FileWatch::Method> {
protected:
    // Polling compares times: let the clock move past the last write.
    static void tick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

    testing::ScratchDirectory scratch_;
    const fs::path song_ = scratch_.path() / "tune.song";
};

TEST_P(FileWatchTest, SeesSavesOfItsFileOnly)
{
    ASSERT_TRUE(writeBytes(song_, {'a'}));
    FileWatch watch(song_.string(), GetParam());
    EXPECT_EQ(watch.method(), GetParam());
    EXPECT_FALSE(watch.changed());

    tick();
    ASSERT_TRUE(writeBytes(song_, {'b', 'b'}));
    EXPECT_TRUE(watch.changed()) << "written in place";
    EXPECT_FALSE(watch.changed()) << "seen once";

    tick();
    ASSERT_TRUE(writeBytes(scratch_.path() / "other.song", {'c'}));
    EXPECT_FALSE(watch.changed()) << "another file";

    tick();
    ASSERT_TRUE(writeBytes(scratch_.path() / "tune.song.new", {'d', 'd', 'd'}));
    fs::rename(scratch_.path() / "tune.song.new", song_);
    EXPECT_TRUE(watch.changed()) << "replaced by a rename";

    tick();
    ASSERT_TRUE(writeBytes(song_, {'e'}));
    ASSERT_TRUE(writeBytes(song_, {'f', 'f'}));
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed()) << "two saves in between count as one";
}

// Through a symbolic link (the song kept elsewhere): saves to the file it
// leads to, a link pointed at another file, and the file's removal.
TEST_P(FileWatchTest, FollowsALinkAndSeesTheFileGo)
{
    const fs::path store = scratch_.path() / "store";
    fs::create_directory(store);
    ASSERT_TRUE(writeBytes(store / "first.song", {'a'}));
    ASSERT_TRUE(writeBytes(store / "second.song", {'b'}));
    fs::create_symlink(store / "first.song", song_);
    FileWatch watch(song_.string(), GetParam());
    EXPECT_FALSE(watch.changed());

    tick();
    ASSERT_TRUE(writeBytes(store / "first.song", {'c', 'c'}));
    EXPECT_TRUE(watch.changed()) << "the file the link leads to";

    tick();
    fs::create_symlink(store / "second.song", scratch_.path() / "new-link");
    fs::rename(scratch_.path() / "new-link", song_);
    EXPECT_TRUE(watch.changed()) << "the link pointed elsewhere";
    tick();
    ASSERT_TRUE(writeBytes(store / "first.song", {'d'}));
    EXPECT_FALSE(watch.changed()) << "the file it left";
    ASSERT_TRUE(writeBytes(store / "second.song", {'e', 'e', 'e'}));
    EXPECT_TRUE(watch.changed()) << "the file it leads to now";

    tick();
    EXPECT_TRUE(watch.exists());
    fs::remove(store / "second.song");
    EXPECT_TRUE(watch.changed()) << "removed";
    EXPECT_FALSE(watch.exists());
}

INSTANTIATE_TEST_SUITE_P(Methods, FileWatchTest,
                         ::testing::Values(FileWatch::Method::native, FileWatch::Method::polling));

}  // namespace
}  // namespace qz5m::tools

// qz5m-play --watch on SDL's disk audio driver, which writes what the device
// receives into a file in real time: a save is heard from the order
// position and row being played, a save that does not compile keeps the old
// song and says why. Also the channel keys and options.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mixer/offline_render.h"
#include "mixer/output_buffers.h"
#include "song_source.h"
#include "song_sources.h"
#include "tests/support/realistic_song.h"
#include "tool_files.h"
#include "tool_process.h"
#include "tool_songs.h"

namespace qz5m::play {
namespace {

namespace fs = std::filesystem;
using tools::testing::Input;
using tools::testing::ToolProcess;
using tools::testing::ToolRun;

constexpr int deadline = 20000;
constexpr int64_t blockFrames = mix::outputGeometry.blockFrames;
constexpr int64_t sdlBufferFrames = 512;

int64_t framesWritten(const fs::path& file)
{
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) / mix::bytesPerFrame : 0;
}

// Waits (never past the deadline) until condition holds.
template <typename Condition>
bool waitFor(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The first frames of a song as the engine plays it, interleaved.
std::vector<int16_t> rendered(const std::string& path, int64_t frames)
{
    tools::LoadedSong song;
    std::string error;
    EXPECT_TRUE(song.load(path, error)) << error;
    std::vector<int16_t> out;
    mix::Player player(song.module());
    if (song.module())
        mix::renderOffline(player, frames,
                           [&](const int16_t* samples, int32_t count) { out.insert(out.end(), samples, samples + 2 * count); });
    return out;
}

class WatchTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(work_.empty()); }

    std::vector<std::string> diskAudio() const
    {
        return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio_.string()};
    }

    ToolRun run(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = {QZ5M_PLAY_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return tools::testing::runTool(command, work_.string(), deadline, {"SDL_AUDIODRIVER=dummy"});
    }

    tools::testing::ScratchDirectory scratch_;
    const fs::path work_ = scratch_.path();
    const fs::path audio_ = work_ / "device.raw";
};

TEST_F(WatchTool, ASaveIsHeardFromTheRowPlayingAndABrokenOneKeepsTheOldSong)
{
    const fs::path song = work_ / "tune.song";
    const fs::path before = work_ / "before.song";
    const fs::path after = work_ / "after.song";
    ASSERT_TRUE(tools::testing::writeText(before, tools::testing::rowSongSource(QZ5M_SONG_SOURCE, false)));
    ASSERT_TRUE(tools::testing::writeText(after, tools::testing::rowSongSource(QZ5M_SONG_SOURCE, true)));
    fs::copy_file(before, song);

    ToolProcess tool;
    ASSERT_TRUE(tool.start({QZ5M_PLAY_PATH, "--watch", "tune.song"}, work_.string(), Input::terminal, diskAudio()));
    ASSERT_TRUE(waitFor([&] { return framesWritten(audio_) > mix::mixRate / 2; })) << tool.shown();

    // A save that does not compile: the old song plays on, the status line
    // says why.
    ASSERT_TRUE(tools::testing::writeText(song, "song \"tune\"\nchannels 1\nspeed fast\n"));
    EXPECT_TRUE(tool.waitToShow("tune.song:3: ", deadline)) << tool.shown();
    const int64_t broken = framesWritten(audio_);
    ASSERT_TRUE(waitFor([&] { return framesWritten(audio_) > broken + mix::mixRate / 2; }));

    // A save that compiles, renamed over the source as many editors save.
    fs::copy_file(after, work_ / "tune.song.new");
    const int64_t saved = framesWritten(audio_);
    fs::rename(work_ / "tune.song.new", song);
    ASSERT_TRUE(waitFor([&] { return framesWritten(audio_) > saved + 3 * mix::mixRate / 2; }));
    ASSERT_TRUE(tool.send("q"));
    const ToolRun r = tool.finish(deadline);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(tool.shown().find("tune.song:3: ", tool.shown().rfind("order")), std::string::npos)
        << "the message goes with the save that compiles";

    // What the device received: SDL's silent buffers while it waited to
    // start, then the song from its first frame.
    const std::vector<uint8_t> bytes = tools::testing::readBytes(audio_);
    std::vector<int16_t> device(bytes.size() / 2);
    for (size_t i = 0; i < device.size(); ++i)
        device[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    const std::vector<int16_t> old = rendered(before.string(), 8 * mix::mixRate);
    const std::vector<int16_t> next = rendered(after.string(), tools::testing::rowSongRows * tools::testing::rowSongRowFrames);
    size_t skip = 0;
    while (skip + 2 * sdlBufferFrames < device.size() && !std::equal(old.begin(), old.begin() + 4096, device.begin() + skip))
        skip += 2 * sdlBufferFrames;
    device.erase(device.begin(), device.begin() + static_cast<std::ptrdiff_t>(skip));
    const int64_t skipped = static_cast<int64_t>(skip / 2);
    ASSERT_GT(device.size(), 2u * (saved - skipped)) << "the device played the song";

    // The old song, exactly, up to the block where the new one begins: on
    // past the broken save, into the good one.
    size_t same = 0;
    while (same < device.size() && same < old.size() && device[same] == old[same])
        ++same;
    const int64_t switched = static_cast<int64_t>(same / 2) / blockFrames * blockFrames;
    EXPECT_GE(switched, saved - skipped) << "the broken save changed nothing";

    // From there on the new song, from the start of a row, as a jump there
    // leaves it. A row of this song
    // depends on that row alone, so it sounds as in a rendering from the
    // start; the gain ramps may fall on other block boundaries, which can
    // move a sample by one unit.
    const int64_t rowFrames = tools::testing::rowSongRowFrames;
    const int64_t heard = static_cast<int64_t>(device.size() / 2) - switched;
    int found = -1;
    for (int row = 0; row < tools::testing::rowSongRows && found < 0; ++row) {
        const size_t from = static_cast<size_t>(row * rowFrames * 2);
        if (from + static_cast<size_t>(2 * heard) > next.size())
            break;
        bool matches = true;
        for (int64_t i = 0; i < 2 * heard && matches; ++i)
            matches = std::abs(device[static_cast<size_t>(2 * switched + i)] - next[from + static_cast<size_t>(i)]) <= 1;
        if (matches)
            found = row;
    }
    ASSERT_GE(found, 0) << "the new song from the start of one of its rows";
    // The row heard at the reload: not before the one being played at the
    // save, not after the one the old song had reached at the change.
    EXPECT_GE(found, (saved - skipped) / rowFrames - 1);
    EXPECT_LE(found, switched / rowFrames);
    std::printf("[ watch ] save to the new song at the device: %.0f ms of audio\n",
                static_cast<double>(switched - (saved - skipped)) * 1000.0 / mix::mixRate);
}

TEST_F(WatchTool, WithoutAStatusLineABrokenSaveIsToldOnStandardError)
{
    const fs::path song = work_ / "tune.song";
    ASSERT_TRUE(tools::testing::writeText(song, tools::testing::rowSongSource(QZ5M_SONG_SOURCE, false)));
    ToolProcess tool;
    ASSERT_TRUE(tool.start({QZ5M_PLAY_PATH, "--watch", "tune.song"}, work_.string(), Input::pipe, diskAudio()));
    ASSERT_TRUE(waitFor([&] { return framesWritten(audio_) > mix::mixRate / 4; }));
    ASSERT_TRUE(tools::testing::writeText(song, "song \"tune\"\nchannels 1\nspeed fast\n"));
    const int64_t saved = framesWritten(audio_);
    ASSERT_TRUE(waitFor([&] { return framesWritten(audio_) > saved + mix::mixRate; }));
    ASSERT_TRUE(tool.send("q"));
    const ToolRun r = tool.finish(deadline);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("qz5m-play: tune.song:3: "), std::string::npos) << r.err;
}

// The song kept elsewhere, played through a link: a save to the file it
// leads to is heard (with the new pass's length on the status line), and
// the file's removal is shown while the song plays on.
TEST_F(WatchTool, ThroughALinkASaveIsHeardAndARemovalShown)
{
    fs::create_directory(work_ / "store");
    const fs::path real = work_ / "store" / "real.song";
    const std::string source = tools::testing::rowSongSource(QZ5M_SONG_SOURCE, false);
    ASSERT_TRUE(tools::testing::writeText(real, source));
    fs::create_symlink("store/real.song", work_ / "tune.song");
    ToolProcess tool;
    ASSERT_TRUE(tool.start({QZ5M_PLAY_PATH, "--watch", "tune.song"}, work_.string(), Input::terminal,
                           {"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(tool.waitToShow("/8  pattern ", deadline)) << tool.shown();
    ASSERT_TRUE(tool.waitToShow(" / 0:30", deadline)) << tool.shown();
    std::string half = source;
    half.replace(half.find("order 0 1 2 3 4 5 6 7"), 21, "order 0 1 2 3");
    ASSERT_TRUE(tools::testing::writeText(real, half));
    ASSERT_TRUE(tool.waitToShow("/4  pattern ", deadline)) << tool.shown();
    ASSERT_TRUE(tool.waitToShow(" / 0:15", deadline)) << tool.shown();
    fs::remove(real);
    ASSERT_TRUE(tool.waitToShow("'tune.song' is gone: the song plays on as it was", deadline)) << tool.shown();
    ASSERT_TRUE(tool.send("q"));
    EXPECT_EQ(tool.finish(deadline).exitCode, 0);
}

TEST_F(WatchTool, ChannelKeysMuteAndUnmuteAndTheStatusSaysSo)
{
    ASSERT_TRUE(tools::testing::writeBytes(work_ / "long.xm", test::realisticSongBuilder().xm()));
    ToolProcess tool;
    ASSERT_TRUE(tool.start({QZ5M_PLAY_PATH, "--mute", "12", "long.xm"}, work_.string(), Input::terminal,
                           {"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(tool.waitToShow("  muted 12", deadline)) << tool.shown();
    ASSERT_TRUE(tool.send("13"));
    ASSERT_TRUE(tool.waitToShow("  muted 1,3,12", deadline)) << tool.shown();
    ASSERT_TRUE(tool.send("30"));
    ASSERT_TRUE(tool.waitToShow("  muted 1,10,12", deadline)) << tool.shown();
    ASSERT_TRUE(tool.send("q"));
    EXPECT_EQ(tool.finish(deadline).exitCode, 0);
}

TEST_F(WatchTool, OptionsThatCannotBeUsedExitWithTwo)
{
    ASSERT_TRUE(tools::testing::writeBytes(work_ / "short.xm", tools::testing::shortSong().xm()));
    ASSERT_TRUE(tools::testing::writeText(work_ / "bad.song", "song \"bad\"\nchannels x\n"));
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string message;
    } cases[] = {
        {{"--watch", "short.xm"}, 2, "qz5m-play: --watch needs one song source (NAME.song)"},
        {{"--watch"}, 2, "qz5m-play: --watch needs one song source (NAME.song)"},
        {{"--solo"}, 2, "qz5m-play: option '--solo' needs a list of channels"},
        {{"--solo=1,x", "short.xm"}, 2, "qz5m-play: option '--solo': 'x' is not a channel"},
        {{"--mute", "3", "short.xm"}, 2, "qz5m-play: channel 3 does not exist: the song has 2 channels"},
        {{"bad.song"}, 1, "qz5m-play: bad.song:2: "},
        {{"--watch", "bad.song"}, 1, "qz5m-play: bad.song:2: "},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.code) << c.arguments[0];
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

}  // namespace
}  // namespace qz5m::play

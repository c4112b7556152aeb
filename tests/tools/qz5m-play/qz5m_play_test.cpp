// qz5m-play as a user runs it, on SDL's dummy audio driver (which plays in
// real time into nothing): exit codes, the end of the song, q, Escape and
// Ctrl-C from a pipe or a terminal, and the status line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// The default environment for run and start; tests that need a failing device pass their own.
const std::vector<std::string> dummyAudio = {"SDL_AUDIODRIVER=dummy"};
constexpr int deadline = 20000;

// Before each test, short.xm and long.xm are written into the scratch directory, which is also the
// tool's working directory, so arguments name them relatively.
class PlayTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(work_.empty());
        tools::testing::writeBytes(work_ / "short.xm", tools::testing::shortSong().xm());
        tools::testing::writeBytes(work_ / "long.xm", test::realisticSongBuilder().xm());
    }

    ToolRun run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = dummyAudio)
    {
        std::vector<std::string> command = {QZ5M_PLAY_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return tools::testing::runTool(command, work_.string(), deadline, environment);
    }

    bool start(ToolProcess& tool, const std::string& song, Input input)
    {
        return tool.start({QZ5M_PLAY_PATH, song}, work_.string(), input, dummyAudio);
    }

    tools::testing::ScratchDirectory scratch_;
    // Declared after scratch_, so the directory exists before its path is read.
    const fs::path work_ = scratch_.path();
};

TEST_F(PlayTool, HelpVersionAndUsageErrors)
{
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind(prefix, 0) == 0 checks that the text starts with the prefix.
    EXPECT_EQ(help.out.rfind("Usage: qz5m-play [OPTIONS] [SONG.xm ...]\n", 0), 0u) << help.out;
    EXPECT_EQ(run({"--version"}).out.rfind("qz5m-play (QZ5M) ", 0), 0u);
    // Each case is a usage error: exit code 2, one line on standard error that starts with the
    // tool's name.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--bogus"}, {"--watch", "a.song", "b.song"}, {"-x", "short.xm"}}) {
        const ToolRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments[0];
        EXPECT_EQ(r.err.rfind("qz5m-play: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

TEST_F(PlayTool, InputErrorsAndAMissingDeviceExitWithOne)
{
    // Two bytes that no loader recognizes.
    tools::testing::writeBytes(work_ / "notes.xm", {'n', 'o'});
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string message;
    } cases[] = {
        {{"missing.xm"}, dummyAudio, "qz5m-play: cannot open 'missing.xm': No such file or directory\n"},
        {{"notes.xm"}, dummyAudio, "qz5m-play: 'notes.xm' is not an XM or MOD file\n"},
        {{"short.xm"}, {"SDL_AUDIODRIVER=no-such-driver"}, "qz5m-play: no audio output device opens\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments, c.environment);
        EXPECT_EQ(r.exitCode, 1) << c.arguments[0];
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(PlayTool, EndsAfterOnePassOfTheSong)
{
    const auto started = std::chrono::steady_clock::now();
    const ToolRun r = run({"short.xm"});  // 0.96 s
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "") << "no status line where standard output is not a terminal";
    // Playing in real time on the dummy driver takes at least about the song's length, so a
    // quicker exit means it never played.
    EXPECT_GE(took, std::chrono::milliseconds(900)) << "it played the song through";
}

// Several songs play as a list: one pass each, a song that fails named at
// the end; on a terminal, "song K of N", n and p move along the list.
TEST_F(PlayTool, PlaysAListOfSongs)
{
    tools::testing::writeBytes(work_ / "notes.xm", {'n', 'o'});
    const auto started = std::chrono::steady_clock::now();
    const ToolRun r = run({"short.xm", "notes.xm", "short.xm"});
    // Two passes of the 0.96 s song, one for each short.xm, while notes.xm fails at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1800)) << "both played through";
    EXPECT_EQ(r.exitCode, 1);
    // The failure is told when it happens, then summed up at the end, and the exit code is 1.
    EXPECT_EQ(r.err, "qz5m-play: 'notes.xm' is not an XM or MOD file\nqz5m-play: 1 of 3 songs failed: 'notes.xm'\n");

    ToolProcess tool;
    // --loop keeps each song playing until a key moves on.
    ASSERT_TRUE(tool.start({QZ5M_PLAY_PATH, "--loop", "long.xm", "short.xm"}, work_.string(), Input::terminal,
                           dummyAudio));
    ASSERT_TRUE(tool.waitToShow("song 1 of 2  order ", deadline)) << tool.shown();
    ASSERT_TRUE(tool.send("n"));
    ASSERT_TRUE(tool.waitToShow("song 2 of 2  order ", deadline)) << tool.shown();
    // "song 1 of 2" was shown earlier, so only output after the p counts.
    const std::size_t before = tool.shown().size();
    ASSERT_TRUE(tool.send("p"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline);
    while (tool.shown().find("song 1 of 2", before) == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(tool.shown().find("song 1 of 2", before), std::string::npos) << "back to the first";
    ASSERT_TRUE(tool.send("q"));
    EXPECT_EQ(tool.finish(deadline).exitCode, 0);
}

TEST_F(PlayTool, QuitsOnQFromAPipe)
{
    ToolProcess tool;
    ASSERT_TRUE(start(tool, "long.xm", Input::pipe));
    // Gives the tool time to start reading input; x and y are ignored, and q quits.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(tool.send("xyq"));
    const ToolRun r = tool.finish(deadline);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(PlayTool, PlaysOnWhenItsInputEnds)
{
    ToolProcess tool;
    ASSERT_TRUE(start(tool, "long.xm", Input::pipe));
    // End of input must not stop playback; only the interrupt ends it, with 130.
    tool.closeInput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(tool.running());
    tool.interrupt();
    EXPECT_EQ(tool.finish(deadline).exitCode, 130);
}

TEST_F(PlayTool, ShowsTheStatusOnATerminalAndQuitsOnEscape)
{
    ToolProcess tool;
    ASSERT_TRUE(start(tool, "long.xm", Input::terminal));
    // The first row lasts 120 ms: on a busy machine the line may be drawn
    // first on a later one.
    ASSERT_TRUE(tool.waitToShow("order   0/8  pattern   0  row   ", deadline)) << tool.shown();
    // The long song lasts 1:01.
    ASSERT_TRUE(tool.waitToShow("/64  0:00 / 1:01", deadline)) << tool.shown();
    // An arrow key starts with Escape but does not quit.
    ASSERT_TRUE(tool.send("\x1b[A"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(tool.running());
    ASSERT_TRUE(tool.send("\x1b"));
    const ToolRun r = tool.finish(deadline);
    EXPECT_EQ(r.exitCode, 0);
    // Quitting ends the status line with a newline.
    EXPECT_EQ(r.out.back(), '\n') << "the status line is left finished";
}

TEST_F(PlayTool, CtrlCOnATerminalStopsCleanly)
{
    ToolProcess tool;
    ASSERT_TRUE(start(tool, "long.xm", Input::terminal));
    ASSERT_TRUE(tool.waitToShow("order", deadline));
    ASSERT_TRUE(tool.send("\x03"));  // the terminal turns it into SIGINT
    const ToolRun r = tool.finish(deadline);
    EXPECT_EQ(r.exitCode, 130);
    // Exit code 130 with no signal means the tool caught SIGINT and exited by itself.
    EXPECT_EQ(r.signal, 0) << "ended by itself, not by the signal";
}

}  // namespace
}  // namespace qz5m::play

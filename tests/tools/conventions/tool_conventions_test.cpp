// What all four tools do the same way, run as a user runs them: --help,
// --version and one-line usage errors; outputs that write through devices,
// pipes and links and never replace an input or a file of another kind;
// signals that leave no temporary file; terminal lines that fit.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/realistic_song.h"
#include "tool_files.h"
#include "tool_process.h"
#include "tool_songs.h"
#include "tool_sources.h"

namespace qz5m::tools::testing {
namespace {

namespace fs = std::filesystem;

// Given to every run of qz5m-play so that SDL picks its dummy audio driver and the player runs
// without a sound device.
const std::vector<std::string> dummyAudio = {"SDL_AUDIODRIVER=dummy"};
// In milliseconds: the limit handed to runTool, to waitForFile's polling and to each finish.
constexpr int deadline = 30000;

// Splits text at each '\n'; a final line feed adds no empty line, so "x\n" gives one line,
// "a\n\nb" gives "a", "", "b" and empty text gives none.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// What a terminal shows, line by line: each redraw after a carriage return
// (or a line feed) is a line of its own; clearing to the end of the line is
// dropped.
std::vector<std::string> drawnLines(std::string shown)
{
    // Each search starts again from the front, so every three-byte ESC [ K sequence goes, wherever
    // it stands.
    for (std::size_t at = shown.find("\033[K"); at != std::string::npos; at = shown.find("\033[K"))
        shown.erase(at, 3);
    std::vector<std::string> drawn;
    std::string current;
    for (char c : shown) {
        // Empty segments are skipped, so "a\r\nbc" yields "a" and "bc", not an empty line between
        // them.
        if (c == '\r' || c == '\n') {
            if (!current.empty())
                drawn.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // A redraw not yet ended by '\r' or '\n' when the output stops still counts as a line.
    if (!current.empty())
        drawn.push_back(current);
    return drawn;
}

class ToolConventions : public ::testing::Test {
protected:
    // work_ is taken from scratch_, so an empty path means the scratch directory could not be made
    // and nothing else here would be meaningful.
    void SetUp() override
    {
        ASSERT_FALSE(work_.empty());
        // Every test starts from these two inputs, and the directory listings the tests check at
        // their end include them.
        writeBytes(work_ / "tune.xm", shortSong().xm());
        const std::string source = tinySongSource(tinyPattern);
        writeBytes(work_ / "tiny.song", std::vector<uint8_t>(source.begin(), source.end()));
    }

    // Tests name files relative to work_, which runTool is handed together with the shared
    // deadline and any extra environment.
    ToolRun run(std::vector<std::string> arguments, const std::vector<std::string>& environment = {})
    {
        return runTool(arguments, work_.string(), deadline, environment);
    }

    // Waits until a file whose name starts with prefix holds more than
    // bytes (or the tool ends, or the deadline passes).
    bool waitForFile(ToolProcess& tool, const std::string& prefix, std::uintmax_t bytes)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline);
        // Gives up early once the tool has exited, since no file will grow after that.
        while (std::chrono::steady_clock::now() < until && tool.running()) {
            for (const std::string& name : listDirectory(work_)) {
                std::error_code ignored;
                // rfind at position 0 is a prefix test, so names like "long.wav.part-" followed by
                // any suffix match.
                if (name.rfind(prefix, 0) == 0 && fs::file_size(work_ / name, ignored) > bytes)
                    return true;
            }
            // Polls every 5 ms rather than waiting on the file system.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    ScratchDirectory scratch_;
    // Must stay declared after scratch_, because members are initialized in declaration order and
    // this reads scratch_'s path.
    const fs::path work_ = scratch_.path();
};

// name is what the tool must print as its own name in usage, version and error lines; environment
// is added to each of its runs.
struct Tool {
    const char* name;
    const char* path;
    std::vector<std::string> environment;
};

const Tool allTools[] = {
    {"qz5m-render", QZ5M_RENDER_PATH, {}},
    {"qz5m-play", QZ5M_PLAY_PATH, dummyAudio},
    {"songc", QZ5M_SONGC_PATH, {}},
    {"songc-measure", QZ5M_MEASURE_PATH, {}},
};

TEST_F(ToolConventions, EveryToolHasHelpVersionAndOneLineUsageErrors)
{
    for (const Tool& tool : allTools) {
        SCOPED_TRACE(tool.name);
        const std::string name = tool.name;
        // --help must succeed with nothing on standard error.
        const ToolRun help = run({tool.path, "--help"}, tool.environment);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Usage: " + name + " [OPTIONS] ", 0), 0u) << help.out;
        std::string flowing = help.out;  // paragraphs as one line each
        // With line feeds turned into spaces, a convention wrapped across two help lines still
        // matches as one phrase.
        std::replace(flowing.begin(), flowing.end(), '\n', ' ');
        for (const char* convention : {"  -h, --help ", "      --version ", "Exit status: 0 on success, 1 when ",
                                       "2 on a usage error, 128 + N when signal N ends it (130 after Ctrl-C)."})
            EXPECT_NE(flowing.find(convention), std::string::npos) << convention << "\n" << help.out;
        // No help line may exceed 79 characters, so it fits an 80-column terminal.
        for (const std::string& line : lines(help.out))
            EXPECT_LE(line.size(), 79u) << line;

        const ToolRun version = run({tool.path, "--version"}, tool.environment);
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, name + " (QZ5M) 0.4\n");

        // Four kinds of misuse: an unknown long option, an unknown short one, a value given to a
        // flag that takes none, and an unknown letter bundled after a known one.
        for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
                 {"--bogus"}, {"-x"}, {"--help=yes"}, {"-qx"}}) {
            std::vector<std::string> arguments = {tool.path};
            arguments.insert(arguments.end(), wrong.begin(), wrong.end());
            const ToolRun r = run(arguments, tool.environment);
            EXPECT_EQ(r.exitCode, 2) << wrong[0];
            EXPECT_EQ(r.out, "");
            // The usage error must be exactly one line on standard error, begin with the tool's
            // name and end with the pointer to --help.
            ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
            EXPECT_EQ(r.err.rfind(name + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(" (see '" + name + " --help')\n"), std::string::npos) << r.err;
        }
    }
    // None of the help, version or misuse runs may leave a file behind.
    EXPECT_EQ(listDirectory(work_), (std::vector<std::string>{"tiny.song", "tune.xm"})) << "nothing written";
}

// Each tool that writes a file, with its output named OUT.
struct Writer {
    const char* name;
    std::vector<std::string> arguments;
    // Expected size in bytes when the output is complete; the checks below compare every received
    // output against it.
    std::size_t bytes;  // of a complete output
};

std::vector<Writer> writers()
{
    const std::size_t songBytes = shortSong().xm().size();
    return {
        {"songc", {QZ5M_SONGC_PATH, "tiny.song", "OUT"}, tinySongImageBytes},
        {"qz5m-render", {QZ5M_RENDER_PATH, "-q", "-o", "OUT", "tune.xm"}, 44u + 4u * shortSongFrames},
        {"qz5m-render", {QZ5M_RENDER_PATH, "--dump-xm", "OUT", "tune.xm"}, songBytes},
    };
}

// Replaces each "OUT" placeholder with the output name under test, leaving every other argument as
// given.
std::vector<std::string> naming(std::vector<std::string> arguments, const std::string& output)
{
    for (std::string& argument : arguments)
        if (argument == "OUT")
            argument = output;
    return arguments;
}

TEST_F(ToolConventions, OutputsAreWrittenThroughDevicesPipesAndLinks)
{
    ASSERT_EQ(::mkfifo((work_ / "pipe").c_str(), 0600), 0);
    fs::create_directory(work_ / "store");
    // The link dangles at first: store/file is resolved from the link's own directory and does not
    // exist yet.
    fs::create_symlink("store/file", work_ / "link");
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.arguments[1] + " " + writer.arguments[2]);
        // Removing the target before each writer means the tool must create the file through the
        // link, not just overwrite it.
        fs::remove(work_ / "store" / "file");  // each writer makes it anew
        std::vector<uint8_t> received;
        // Opening a FIFO blocks until both ends are open, so the reader runs on its own thread
        // while the tool writes.
        std::thread reader([&] { received = readBytes(work_ / "pipe"); });
        const ToolRun piped = run(naming(writer.arguments, "pipe"));
        if (piped.exitCode != 0) {
            // Let the reader's open return if the tool never opened the pipe.
            const int fd = ::open((work_ / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        reader.join();
        EXPECT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_EQ(received.size(), writer.bytes);
        // The output must have been written into the pipe, not replaced by a regular file of that
        // name.
        EXPECT_TRUE(fs::is_fifo(work_ / "pipe"));

        const ToolRun linked = run(naming(writer.arguments, "link"));
        EXPECT_EQ(linked.exitCode, 0) << linked.err;
        // The link itself stays, its target holds the complete output, and no temporary file is
        // left beside the target.
        EXPECT_TRUE(fs::is_symlink(work_ / "link"));
        EXPECT_EQ(readBytes(work_ / "store" / "file").size(), writer.bytes);
        EXPECT_EQ(listDirectory(work_ / "store"), std::vector<std::string>{"file"});

        // "-" sends the output to standard output, which must carry exactly a complete output.
        const ToolRun standard = run(naming(writer.arguments, "-"));
        EXPECT_EQ(standard.exitCode, 0) << standard.err;
        EXPECT_EQ(standard.out.size(), writer.bytes);

        // A device: a failed write is an error, and the device stays. Only
        // tried of a tool that has just left a named pipe in place, since
        // replacing /dev/full would break it for the whole system.
        ASSERT_TRUE(fs::is_fifo(work_ / "pipe"));
        const ToolRun full = run(naming(writer.arguments, "/dev/full"));
        EXPECT_EQ(full.exitCode, 1);
        // The error names the tool and the device, followed by the text for ENOSPC, which writes
        // to /dev/full always raise.
        EXPECT_EQ(full.err, std::string(writer.name) + ": cannot write '/dev/full': No space left on device\n");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    // Neither pipe, link nor store was replaced, and no temporary file remains in the work
    // directory.
    EXPECT_EQ(listDirectory(work_), (std::vector<std::string>{"link", "pipe", "store", "tiny.song", "tune.xm"}));
}

TEST_F(ToolConventions, NoToolWritesOverItsInputOrAFileItMayNotReplace)
{
    const std::vector<uint8_t> song = readBytes(work_ / "tune.xm");
    const std::vector<uint8_t> source = readBytes(work_ / "tiny.song");
    writeBytes(work_ / "other.xm", song);
    // The locked files are made by the tools themselves, so each is of the kind its writer would
    // normally be allowed to replace; only the read-only mode set below should stop them.
    ASSERT_EQ(run({QZ5M_SONGC_PATH, "tiny.song", "locked.xm"}).exitCode, 0);
    ASSERT_EQ(run({QZ5M_RENDER_PATH, "-t", "1", "-o", "locked.wav", "tune.xm"}).exitCode, 0);
    for (const char* name : {"locked.xm", "locked.wav"})
        fs::permissions(work_ / name, fs::perms(0444));
    const std::vector<uint8_t> locked = readBytes(work_ / "locked.xm");
    // hard.xm and tune.xm name the same file, and soft.song points at tiny.song, so the checks
    // must see through both kinds of alias.
    ASSERT_EQ(::link((work_ / "tune.xm").c_str(), (work_ / "hard.xm").c_str()), 0);
    fs::create_symlink("tiny.song", work_ / "soft.song");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{QZ5M_RENDER_PATH, "-t", "1", "-o", "tune.xm", "tune.xm"},
         "qz5m-render: 'tune.xm' is the input; the output must go elsewhere\n"},
        {{QZ5M_RENDER_PATH, "--force", "-o", "hard.xm", "tune.xm"},
         "qz5m-render: 'hard.xm' is the input 'tune.xm'; the output must go elsewhere\n"},
        {{QZ5M_RENDER_PATH, "--dump-xm", "./tune.xm", "tune.xm"},
         "qz5m-render: './tune.xm' is the input 'tune.xm'; the output must go elsewhere\n"},
        {{QZ5M_RENDER_PATH, "-t", "1", "-o", "other.xm", "tune.xm"},
         "qz5m-render: 'other.xm' exists and is not a WAV file; give --force to replace it\n"},
        {{QZ5M_RENDER_PATH, "--dump-xm", "tiny.song", "tune.xm"},
         "qz5m-render: 'tiny.song' exists and is not an XM file; give --force to replace it\n"},
        // An export replaces no song unasked, and the compiler only its own.
        {{QZ5M_RENDER_PATH, "--dump-xm", "other.xm", "tune.xm"},
         "qz5m-render: 'other.xm' exists; give --force to replace it\n"},
        {{QZ5M_SONGC_PATH, "tiny.song", "other.xm"},
         "songc: 'other.xm' holds another song, 'short tune'; give --force to replace it\n"},
        {{QZ5M_SONGC_PATH, "tiny.song", "locked.xm"}, "songc: 'locked.xm' is read-only; give --force to replace it\n"},
        {{QZ5M_RENDER_PATH, "-t", "1", "-o", "locked.wav", "tune.xm"},
         "qz5m-render: 'locked.wav' is read-only; give --force to replace it\n"},
#ifdef QZ5M_SONG_IMAGE
        // The song argument forgotten: the built-in song is rendered, but
        // not over the song meant.
        {{QZ5M_RENDER_PATH, "-t", "1", "-o", "tune.xm"},
         "qz5m-render: 'tune.xm' exists and is not a WAV file; give --force to replace it\n"},
#endif
        {{QZ5M_SONGC_PATH, "tiny.song", "tiny.song"}, "songc: 'tiny.song' is the input; the output must go elsewhere\n"},
        {{QZ5M_SONGC_PATH, "--force", "tiny.song", "soft.song"},
         "songc: 'soft.song' is the input 'tiny.song'; the output must go elsewhere\n"},
        {{QZ5M_SONGC_PATH, "soft.song", "tiny.song"},
         "songc: 'tiny.song' is the input 'soft.song'; the output must go elsewhere\n"},
    };
    // Every case must fail with status 1 and exactly its one message.
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
    // After all the refusals, no input or protected file has changed and no new file exists.
    EXPECT_EQ(readBytes(work_ / "tune.xm"), song);
    EXPECT_EQ(readBytes(work_ / "other.xm"), song);
    EXPECT_EQ(readBytes(work_ / "tiny.song"), source);
    EXPECT_EQ(readBytes(work_ / "locked.xm"), locked);
    EXPECT_EQ(listDirectory(work_),
              (std::vector<std::string>{"hard.xm", "locked.wav", "locked.xm", "other.xm", "soft.song", "tiny.song",
                                        "tune.xm"}));

    // --force replaces a file of another kind or a read-only one, never an
    // input.
    const ToolRun forced = run({QZ5M_RENDER_PATH, "--force", "-t", "1", "-o", "other.xm", "tune.xm"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // other.xm held a song; after --force it must be a WAV, its RIFF tag read back.
    EXPECT_EQ(readWavFile((work_ / "other.xm").string()).riff, "RIFF");
    const ToolRun unlocked = run({QZ5M_RENDER_PATH, "--force", "--dump-xm", "locked.xm", "tune.xm"});
    EXPECT_EQ(unlocked.exitCode, 0) << unlocked.err;
    // --force also replaces a read-only file; the dump of tune.xm then matches the original song
    // byte for byte.
    EXPECT_EQ(readBytes(work_ / "locked.xm"), song);
}

// A long rendering ended by each signal that ends a process: the temporary
// file goes, and the exit code is 128 + the signal's number.
TEST_F(ToolConventions, EverySignalThatEndsARenderingRemovesItsFile)
{
    writeBytes(work_ / "long.xm", test::realisticSongBuilder().xm());
    // -t 21600 keeps the rendering going long enough for each of these signals to arrive
    // mid-write.
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGXFSZ}) {
        SCOPED_TRACE(signal);
        ToolProcess tool;
        ASSERT_TRUE(tool.start({QZ5M_RENDER_PATH, "-t", "21600", "-j", "1", "-o", "long.wav", "long.xm"},
                               work_.string(), Input::nothing));
        // More than 100000 bytes in the temporary file shows the rendering is under way before the
        // signal is sent.
        ASSERT_TRUE(waitForFile(tool, "long.wav.part-", 100000));
        tool.sendSignal(signal);
        const ToolRun r = tool.finish(deadline);
        EXPECT_EQ(r.exitCode, 128 + signal);
        // A zero signal means the tool exited on its own with 128 + N rather than being killed by
        // the signal.
        EXPECT_EQ(r.signal, 0) << "ended by itself";
        // Only the three inputs remain: the temporary file was removed and no long.wav was left in
        // its place.
        EXPECT_EQ(listDirectory(work_), (std::vector<std::string>{"long.xm", "tiny.song", "tune.xm"}));
    }
    // However many files it writes at once: one stem per channel.
    ToolProcess stems;
    ASSERT_TRUE(stems.start({QZ5M_RENDER_PATH, "-t", "21600", "--stems", ".", "long.xm"}, work_.string(),
                            Input::nothing));
    // Waiting for channel_22's temporary file means the signal arrives while many stem files are
    // open at once.
    ASSERT_TRUE(waitForFile(stems, "channel_22.wav.part-", 100000));
    stems.sendSignal(SIGTERM);
    EXPECT_EQ(stems.finish(deadline).exitCode, 128 + SIGTERM);
    EXPECT_EQ(listDirectory(work_), (std::vector<std::string>{"long.xm", "tiny.song", "tune.xm"}));
}

TEST_F(ToolConventions, EverySignalStopsPlayingWith128PlusItsNumber)
{
    writeBytes(work_ / "long.xm", test::realisticSongBuilder().xm());
    for (const int signal : {SIGHUP, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ToolProcess tool;
        ASSERT_TRUE(tool.start({QZ5M_PLAY_PATH, "long.xm"}, work_.string(), Input::pipe, dummyAudio));
        // Half a second of play, then the player must still be running, so the signal ends
        // playback rather than a finished song.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(tool.running());
        tool.sendSignal(signal);
        const ToolRun r = tool.finish(deadline);
        EXPECT_EQ(r.exitCode, 128 + signal);
        EXPECT_EQ(r.signal, 0) << "stopped by itself";
    }
}

// On a terminal 40 columns wide, nothing drawn wraps; Ctrl-C ends the line.
TEST_F(ToolConventions, TerminalLinesFitTheWidthAndEndOnCtrlC)
{
    writeBytes(work_ / "a-long-name-for-a-long-song-file.xm", test::realisticSongBuilder().xm());
    ToolProcess render;
    // The tool's terminal is set to 40 columns before start.
    render.setTerminalColumns(40);
    ASSERT_TRUE(render.start({QZ5M_RENDER_PATH, "-t", "21600", "-j", "1", "a-long-name-for-a-long-song-file.xm"},
                             work_.string(), Input::terminal));
    // "% " appears in the progress bar, so the bar has been drawn at least once before Ctrl-C.
    ASSERT_TRUE(render.waitToShow("% ", deadline)) << render.shown();
    ASSERT_TRUE(render.send("\x03"));  // the terminal turns it into SIGINT
    const ToolRun rendered = render.finish(deadline);
    // 130 is 128 + SIGINT's number, 2.
    EXPECT_EQ(rendered.exitCode, 130);
    ASSERT_FALSE(rendered.out.empty());
    EXPECT_EQ(rendered.out.back(), '\n') << "the bar's line is ended";
    const std::vector<std::string> bars = drawnLines(rendered.out);
    ASSERT_FALSE(bars.empty());
    // Each drawn line must be shorter than the width, so a line of exactly 40 characters also
    // fails.
    for (const std::string& line : bars)
        EXPECT_LT(line.size(), 40u) << line;

    ToolProcess play;
    play.setTerminalColumns(40);
    ASSERT_TRUE(play.start({QZ5M_PLAY_PATH, "--loop", "tune.xm"}, work_.string(), Input::terminal, dummyAudio));
    // "pass 2 " is drawn only once --loop has started the song a second time, so the looped
    // redraws are checked too.
    ASSERT_TRUE(play.waitToShow("pass 2 ", deadline)) << play.shown();
    ASSERT_TRUE(play.send("\x03"));
    const ToolRun played = play.finish(deadline);
    EXPECT_EQ(played.exitCode, 130);
    EXPECT_EQ(played.out.back(), '\n');
    for (const std::string& line : drawnLines(played.out))
        EXPECT_LT(line.size(), 40u) << line;
}

}  // namespace
}  // namespace qz5m::tools::testing

// qz5m-render as a user runs it: exit codes and messages, the files it
// writes (or leaves unwritten), and audio equal to what the engine hands the
// device.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dump_samples.h"
#include "mixer/output.h"
#include "mixer/output_buffers.h"
#include "mixer/virtual_wave_out.h"
#include "module/file_stream.h"
#include "module/xm_loader.h"
#include "one_pass.h"
#include "synth/program_table.h"
#include "synth/sample_render.h"
#include "tests/support/realistic_song.h"
#include "tool_files.h"
#include "tool_process.h"
#include "tool_songs.h"

namespace qz5m::render {
namespace {

namespace fs = std::filesystem;
using tools::testing::readBytes;
using tools::testing::readWavBytes;
using tools::testing::readWavFile;
using tools::testing::runTool;
using tools::testing::ToolRun;
using tools::testing::WavFile;

// Splits text at each newline with std::getline, so a trailing newline adds no empty last line:
// "a\nb\n" gives two lines and "" gives none. This is what lets the tests count one-line messages
// exactly.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// Each test gets its own scratch directory, so the listings of written files start from nothing
// but what the test itself puts there.
class RenderTool : public ::testing::Test {
protected:
    // A scratch directory that could not be made would leave the tool running in some other
    // directory, so the test stops here instead.
    void SetUp() override { ASSERT_FALSE(work_.empty()); }

    // Runs the built tool in the scratch directory.
    ToolRun run(std::vector<std::string> arguments)
    {
        // The tool's path goes first, as a command line's program name, and the tool runs with the
        // scratch directory as its current directory. Relative paths in the arguments and default
        // output names therefore land there.
        arguments.insert(arguments.begin(), QZ5M_RENDER_PATH);
        return runTool(arguments, work_.string());
    }

    std::string writeSong(const std::string& name, const test::XmBuilder& song)
    {
        // The name may hold folders, as in "songs/tune.xm", which are made first. A failed write
        // is recorded but the path is still returned, so the test goes on and fails where the song
        // is used.
        const fs::path path = work_ / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(tools::testing::writeBytes(path, song.xm()));
        return path.string();
    }

    // Declared before work_ on purpose: members are built in declaration order, so the directory
    // exists before work_ copies its path.
    tools::testing::ScratchDirectory scratch_;
    const fs::path work_ = scratch_.path();
};

// The engine's own playback through the virtual device, block by block as
// the device plays it: the first frames frames, interleaved.
std::vector<int16_t> deviceOutput(const std::string& songPath, int32_t frames)
{
    // Returns an empty vector when the song does not load; callers assert on the size, so that
    // shows up as a failure instead of a silent comparison.
    song::Module* module = song::loadModuleFile(songPath.c_str());
    if (!module)
        return {};
    mix::VirtualWaveOutDevice device;
    // The audio thread is switched off so that the loop below alone decides when blocks are played
    // and refilled. The same frames then come out on every run.
    mix::setOutputDevice(&device);
    mix::setAudioThreadEnabled(false);
    std::vector<int16_t> played;
    mix::Player player(module);
    if (mix::startPlayback(player)) {
        const int32_t block = mix::outputGeometry.blockFrames;
        // Plays whole blocks, and for the last one only what is left. With 132317 frames and a
        // block of B frames, the last call plays 132317 mod B frames, or a whole block when B
        // divides it.
        for (int32_t done = 0; done < frames; done += block) {
            device.play(static_cast<uint32_t>(std::min(block, frames - done)) * mix::bytesPerFrame);
            mix::refillPlayedBlocks();
        }
        // Taken only if playback started; otherwise the empty vector is returned.
        played = device.recording();
    }
    song::freeModule(module);
    // Undoes the device and audio-thread settings even when playback did not start, so later tests
    // in the same process see the usual engine.
    mix::setOutputDevice(nullptr);
    mix::setAudioThreadEnabled(true);
    return played;
}

TEST_F(RenderTool, HelpAndVersionGoToStandardOutput)
{
    // Both --help and --version succeed and write to standard output only. The version is a single
    // line.
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: qz5m-render [OPTIONS] [SONG.xm ...]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const ToolRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("qz5m-render (QZ5M) ", 0), 0u) << version.out;
    EXPECT_EQ(lines(version.out).size(), 1u);
}

TEST_F(RenderTool, UsageErrorsExitWithTwoAndOneLineOnStandardError)
{
    // Each of these command lines is a usage error: an unknown option, an option missing its
    // value, a length of 0, one output file for two songs, a thread count that is not a number,
    // sample dumping given a song, and two outputs both sent to standard output.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--frobnicate"}, {"--dump-samples"}, {"-t", "0"}, {"-o", "x.wav", "a.xm", "b.xm"}, {"--threads", "many"},
             {"--dump-samples", "d", "song.xm"}, {"-o", "-", "--dump-xm", "-"}}) {
        const ToolRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments[0];
        EXPECT_EQ(r.out, "") << arguments[0];
        // ASSERT rather than EXPECT, so that one message spread over several lines stops the test
        // before the prefix checks run on it.
        ASSERT_EQ(lines(r.err).size(), 1u) << arguments[0] << ": " << r.err;
        EXPECT_EQ(r.err.rfind("qz5m-render: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
    // The exact wording, checked once for the unknown option, the case the others share their
    // shape with.
    EXPECT_EQ(run({"--frobnicate"}).err, "qz5m-render: unknown option '--frobnicate' (see 'qz5m-render --help')\n");
    // Usage errors are found before any output is opened, so none of the seven runs leaves a file
    // behind.
    EXPECT_EQ(tools::testing::listDirectory(work_), std::vector<std::string>{}) << "nothing written";
}

TEST_F(RenderTool, InputErrorsExitWithOneAndWriteNothing)
{
    // The broken songs are cut from, or patched in, a song that loads, so each case differs from a
    // good file in exactly one way.
    const std::vector<uint8_t> good = tools::testing::shortSong().xm();
    tools::testing::writeBytes(work_ / "notes.xm", {'h', 'e', 'l', 'l', 'o', '\n'});
    tools::testing::writeBytes(work_ / "empty.xm", {});
    // It ends before its first pattern: nothing of the song to mend.
    tools::testing::writeBytes(work_ / "truncated.xm", std::vector<uint8_t>(good.begin(), good.begin() + 340));
    std::vector<uint8_t> noChannels = good;
    noChannels[68] = noChannels[69] = 0;  // a header with 0 channels
    tools::testing::writeBytes(work_ / "no-channels.xm", noChannels);
    std::vector<uint8_t> idChanged = good;
    idChanged[16] = '_';  // the identification's closing space
    tools::testing::writeBytes(work_ / "almost.xm", idChanged);
    // A directory with a song's name: it opens but cannot be read, which gives an error other than
    // a missing file.
    fs::create_directory(work_ / "folder.xm");
    // Taken after the test files are made, so the final check sees only what the tool might add.
    const std::vector<std::string> before = tools::testing::listDirectory(work_);

    const struct {
        std::string song;
        std::string message;
    } cases[] = {
        {"missing.xm", "qz5m-render: cannot open 'missing.xm': No such file or directory\n"},
        {"folder.xm", "qz5m-render: cannot read 'folder.xm': Is a directory\n"},
        {"notes.xm", "qz5m-render: 'notes.xm' is not an XM or MOD file\n"},
        {"empty.xm", "qz5m-render: 'empty.xm' is not an XM or MOD file\n"},
        {"almost.xm", "qz5m-render: 'almost.xm' is not an XM or MOD file\n"},
        {"truncated.xm", "qz5m-render: 'truncated.xm' does not load: the file ends before its first pattern\n"},
        {"no-channels.xm", "qz5m-render: 'no-channels.xm' does not load: it has no channels\n"},
    };
    // Every broken song is tried three ways, rendering, --info and --dump-xm. The message and exit
    // code must be the same whatever the tool was asked to do.
    for (const auto& c : cases) {
        for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
                 {c.song}, {"--info", c.song}, {"--dump-xm", "image.xm", c.song}}) {
            const ToolRun r = run(arguments);
            EXPECT_EQ(r.exitCode, 1) << c.song;
            EXPECT_EQ(r.err, c.message);
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_EQ(tools::testing::listDirectory(work_), before) << "a failed run wrote something";
}

#ifdef QZ5M_SONG_IMAGE
TEST_F(RenderTool, RendersTheBuiltInSongByDefault)
{
    // With no song named, --info reports on the built-in song. Only the start of the report is
    // fixed here.
    const ToolRun info = run({"--info"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out.rfind("name:            zerith\n"
                             "song:            built-in, baked as the program bakes it\n"
                             "format:          XM\n"
                             "channels:        22\n",
                             0),
              0u)
        << info.out;
    const ToolRun render = run({"-t", "1"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    // With no -o, the WAV is named after the song's name. One second of 16-bit stereo at 44100 Hz
    // is 4 × 44100 bytes.
    EXPECT_EQ(readWavFile((work_ / "zerith.wav").string()).dataSize, 4u * 44100);
}

// The baked image is a complete XM file: it holds the unbaked image's
// layout with the samples filled in, and plays exactly as the built-in song.
TEST_F(RenderTool, DumpXmWritesTheBakedSongThatPlaysTheSame)
{
    // With no song named, --dump-xm writes the built-in song.
    ASSERT_EQ(run({"--dump-xm", "baked.xm"}).exitCode, 0);
    const std::vector<uint8_t> baked = readBytes(work_ / "baked.xm");
    const std::vector<uint8_t> unbaked = readBytes(QZ5M_SONG_IMAGE);
    ASSERT_EQ(baked.size(), unbaked.size());
    // Only the first 336 bytes are required to match; the bytes after them may differ.
    EXPECT_TRUE(std::equal(unbaked.begin(), unbaked.begin() + 336, baked.begin())) << "the header stays";
    EXPECT_NE(baked, unbaked) << "the samples are baked in";
    ASSERT_EQ(run({"-t", "3", "-o", "built-in.wav"}).exitCode, 0);
    ASSERT_EQ(run({"-t", "3", "-o", "from-file.wav", "baked.xm"}).exitCode, 0);
    const std::vector<uint8_t> builtIn = readBytes(work_ / "built-in.wav");
    // 44 bytes of WAV header plus 3 × 44100 frames of 4 bytes each: 529244 bytes.
    EXPECT_EQ(builtIn.size(), 44u + 3 * 44100 * 4);
    // Rendering the dumped file must match the built-in song byte for byte, header included.
    EXPECT_TRUE(builtIn == readBytes(work_ / "from-file.wav"));
}
#else
TEST_F(RenderTool, WithoutABuiltInSongSaysSo)
{
    // Each way of asking for the built-in song, from rendering to --info, gives the same error and
    // exit code 1.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"--info"}, {"--dump-xm", "zerith.xm"}, {"-o", "x.wav"}}) {
        const ToolRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "qz5m-render: no built-in song in this build; give an XM file\n");
    }
    // Not even the named zerith.xm or x.wav is created.
    EXPECT_EQ(tools::testing::listDirectory(work_), std::vector<std::string>{});
}
#endif

TEST_F(RenderTool, RendersOnePassIntoTheSongsNameInTheCurrentDirectory)
{
    writeSong("songs/tune.xm", tools::testing::shortSong());
    // The song sits in songs/, but the WAV goes into the current directory, as the listing at the
    // end checks.
    const ToolRun r = run({"songs/tune.xm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "") << "no progress bar when standard error is not a terminal";
    const WavFile wav = readWavFile((work_ / "tune.wav").string());
    EXPECT_EQ(wav.riff, "RIFF");
    EXPECT_EQ(wav.formatTag, 1);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 44100u);
    // 44100 frames a second times 2 channels times 2 bytes: 176400 bytes a second, and 4 bytes a
    // frame for the data size.
    EXPECT_EQ(wav.byteRate, 176400u);
    EXPECT_EQ(wav.bitsPerSample, 16);
    EXPECT_EQ(wav.dataSize, 4u * tools::testing::shortSongFrames);
    EXPECT_EQ(wav.fileSize, 44u + wav.dataSize);
    // The listing holds only the song's folder and the WAV: no temporary file is left behind.
    EXPECT_EQ(tools::testing::listDirectory(work_), (std::vector<std::string>{"songs", "tune.wav"}));
}

TEST_F(RenderTool, SecondsSetTheLengthWhetherShorterOrLongerThanThePass)
{
    const std::string song = writeSong("tune.xm", tools::testing::shortSong());
    const struct {
        const char* seconds;
        uint32_t frames;
    } cases[] = {{"0.5", 22050}, {"2", 88200}, {"0.00001", 1}, {"1.23456", 54444}};
    for (const auto& c : cases) {
        // The same output name each time, so each run must replace the file the last one wrote.
        const ToolRun r = run({"-t", c.seconds, "-o", "out.wav", song});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readWavFile((work_ / "out.wav").string()).dataSize, 4 * c.frames) << c.seconds;
    }
}

TEST_F(RenderTool, AudioEqualsWhatTheEngineHandsTheDeviceOnAnyNumberOfThreads)
{
    const std::string song = writeSong("realistic.xm", test::realisticSongBuilder());
    constexpr int32_t frames = 3 * 44100 + 17;  // past the first ring, ending inside a block
    // The expected samples come from driving the engine in this process, not from an earlier run
    // of the tool.
    const std::vector<int16_t> expected = deviceOutput(song, frames);
    ASSERT_EQ(expected.size(), 2u * frames);
    for (const char* threads : {"1", "2", "3"}) {
        // 3.000385 s × 44100 is 132316.98 frames, which rounds to the 132317 frames compared
        // against. Every thread count must give the same samples exactly.
        const ToolRun r = run({"--seconds", "3.000385", "-j", threads, "-o", "out.wav", song});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const WavFile wav = readWavFile((work_ / "out.wav").string());
        ASSERT_EQ(wav.samples.size(), expected.size()) << threads;
        EXPECT_TRUE(wav.samples == expected) << "threads " << threads;
    }
}

TEST_F(RenderTool, StandardOutputCarriesTheSameFile)
{
    const std::string song = writeSong("tune.xm", tools::testing::shortSong());
    // -o - writes the WAV to standard output. It must match a file render byte for byte, header
    // sizes included, and write nothing to standard error.
    ASSERT_EQ(run({"-o", "file.wav", song}).exitCode, 0);
    const ToolRun piped = run({"-o", "-", song});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    const std::vector<uint8_t> file = readBytes(work_ / "file.wav");
    EXPECT_EQ(std::vector<uint8_t>(piped.out.begin(), piped.out.end()), file);
}

// A device or a named pipe named as the output is written, never replaced
// by a renamed file (for /dev/null that would break the whole system; a
// named pipe shows the same here safely).
TEST_F(RenderTool, WritesIntoANamedPipeWithoutReplacingIt)
{
    const std::string song = writeSong("tune.xm", tools::testing::shortSong());
    const fs::path pipe = work_ / "pipe.wav";
    // The pipe stands in for a device. The tool must open and write the existing path rather than
    // write elsewhere and rename over it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"-o", "pipe.wav", song}, {"--dump-xm", "pipe.wav", song}}) {
        std::vector<uint8_t> received;
        // Opening a FIFO to read blocks until a writer opens it, so the reader runs on its own
        // thread while the tool runs.
        std::thread reader([&] { received = readBytes(pipe); });
        const ToolRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (r.exitCode != 0) {
            // Let the reader's open return if the tool never opened the pipe.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        reader.join();
        // The WAV is checked by its data size. For --dump-xm of a file song, the bytes are the
        // song file's own.
        if (arguments[0] == "-o")
            EXPECT_EQ(readWavBytes(received).dataSize, 4u * tools::testing::shortSongFrames);
        else
            EXPECT_EQ(received, readBytes(song));
        // Checked after each run: the path is still the FIFO, not a regular file put in its place.
        EXPECT_TRUE(fs::is_fifo(pipe));
    }
    // No temporary file is left in the directory after either run.
    EXPECT_EQ(tools::testing::listDirectory(work_), (std::vector<std::string>{"pipe.wav", "tune.xm"}));
}

TEST_F(RenderTool, OnATerminalShowsProgressAndKeepsAudioOffIt)
{
    const std::string song = writeSong("tune.xm", tools::testing::shortSong());
    // Runs the tool as the others do, but with the terminal input mode that the progress display
    // depends on. finish takes the same time limit as the other waits in this file.
    const auto onTerminal = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {QZ5M_RENDER_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        tools::testing::ToolProcess tool;
        EXPECT_TRUE(tool.start(command, work_.string(), tools::testing::Input::terminal));
        return tool.finish(30000);
    };
    const ToolRun shown = onTerminal({"-o", "bar.wav", song});
    EXPECT_EQ(shown.exitCode, 0) << shown.out;
    // The bar is looked for anywhere in the output, since it is redrawn as rendering goes on.
    EXPECT_NE(shown.out.find("bar.wav [##############################] 100%  0:00 of 0:00"), std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("bar.wav: 0:00.960 rendered in "), std::string::npos) << shown.out;

    // -q removes the progress display and the summary line.
    const ToolRun quiet = onTerminal({"-q", "-o", "quiet.wav", song});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");

    // Audio bound for a terminal is refused as a usage error, exit code 2.
    const ToolRun refused = onTerminal({"-o", "-", song});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.out.find("qz5m-render: will not write audio to a terminal; redirect it or give -o FILE"),
              std::string::npos)
        << refused.out;
}

TEST_F(RenderTool, InfoTellsTheSongsFacts)
{
    // One note on row 0 of channel 0 of the first pattern, so the song is not silent.
    std::vector<test::CellAt> cells = {{0, 0, {49, 1, 0, 0, 0}}};
    const test::XmBuilder builder = test::XmBuilder()
                                        .name("info tune")
                                        .channels(3)
                                        .speed(4)
                                        .bpm(140)
                                        .linearFrequencies(false)
                                        .order({0, 1, 0})
                                        .pattern(16, cells)
                                        .pattern(8, {})
                                        .pattern(4, {})  // stored, never played
                                        .instrument(test::InstrumentSpec::withSample(tools::testing::toneSample(50, 300)))
                                        .instrument(test::InstrumentSpec::withSample(tools::testing::toneSample(20, 100)));
    const std::string song = writeSong("info.xm", builder);
    const ToolRun r = run({"--info", "info.xm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 40 rows of 4 ticks of floor(110250 / 140) = 787 frames.
    EXPECT_EQ(r.out,
              "name:            info tune\n"
              "song:            info.xm\n"
              "format:          XM\n"
              "channels:        3\n"
              "patterns:        3 stored, 2 used\n"
              "instruments:     2\n"
              "samples:         2 (2 with sound, 400 frames)\n"
              "frequency table: Amiga\n"
              "speed:           4 ticks per row\n"
              "bpm:             140\n"
              "order list:      3 entries: 0 1 0; restart at 0\n"
              "one pass:        0:02.855 (125920 frames, 40 rows; then order 0 row 0 again)\n");
    EXPECT_EQ(r.err, "");
    // Only the song is in the directory: --info alone opens no output.
    EXPECT_EQ(tools::testing::listDirectory(work_), std::vector<std::string>{"info.xm"}) << "--info renders nothing";

    // With an output named, the report comes and the song is rendered too.
    const ToolRun both = run({"--info", "-o", "both.wav", "info.xm"});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    // The report is the same when rendering as well, and the render lasts the one pass the report
    // gives: 4 × 125920 bytes.
    EXPECT_EQ(both.out, r.out);
    EXPECT_EQ(readWavFile((work_ / "both.wav").string()).dataSize, 4u * 125920);
}

TEST_F(RenderTool, InfoSaysWhatWasRepaired)
{
    const std::vector<uint8_t> good = tools::testing::shortSong().xm();
    // Half the song is kept. Unlike truncated.xm above, this is enough for the loader to mend the
    // song rather than refuse it.
    tools::testing::writeBytes(work_ / "cut.xm", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
    const ToolRun r = run({"--info", "cut.xm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string tail = "repaired:        sample 1 of instrument 1 ends 203 bytes early\n"
                             "repaired:        the last instrument is missing from the file: empty\n";
    ASSERT_GE(r.out.size(), tail.size());
    // Only the end of the report is compared: the repairs come after the song's facts.
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(run({"-o", "cut.wav", "cut.xm"}).exitCode, 0) << "a mended song renders";
}

// What would surprise a user is said on standard error, and the rendering
// goes on: a song that renders silence, one that never ends, a mixer setting
// that means nothing.
TEST_F(RenderTool, WarnsOfSilenceOfNoEndAndOfSettingsThatMeanNothing)
{
    // One channel and an empty pattern: the render has every sample 0.
    writeSong("silent.xm", test::XmBuilder().channels(1).speed(3).bpm(125).order({0}).pattern(4, {}));
    // Row 2 goes back to the loop's start after row 1 has ended the loop:
    // the loops take turns for ever.
    writeSong("endless.xm", test::XmBuilder()
                                .channels(1)
                                .speed(3)
                                .bpm(125)
                                .order({0})
                                .pattern(4, {{0, 0, {49, 1, 0, 0xE, 0x60}}, {1, 0, {0, 0, 0, 0xE, 0x61}},
                                             {2, 0, {0, 0, 0, 0xE, 0x61}}})
                                .instrument(test::InstrumentSpec::withSample(tools::testing::toneSample(100))));
    // Each case must exit with 0 and write exactly the warnings given, or nothing when the text is
    // empty.
    const std::string songs = "qz5m-render: warning: ";
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string warnings;
    } cases[] = {
        {{"-o", "silent.wav", "silent.xm"}, {}, songs + "'silent.wav' is entirely silent: every sample is 0\n"},
        {{"-o", "-", "silent.xm"}, {}, songs + "standard output is entirely silent: every sample is 0\n"},
        {{"--stems", "stems", "silent.xm"}, {}, songs + "every stem in 'stems' is entirely silent: every sample is 0\n"},
        {{"-q", "-o", "/dev/null", "endless.xm"}, {},
         songs + "'endless.xm' never returns to a row it played: 30:00 of it is rendered (--seconds sets another "
                 "length)\n"},
        {{"-t", "1", "-o", "/dev/null", "endless.xm"}, {}, ""},
        {{"-t", "1", "-o", "/dev/null", "endless.xm"}, {"QZ5M_MIX_KERNELS=bogus"},
         songs + "QZ5M_MIX_KERNELS takes avx512-permute, avx512-loads, avx2 or portable, not 'bogus'; it is "
                 "ignored\n"},
        {{"-t", "1", "-o", "/dev/null", "endless.xm"}, {"QZ5M_MIX_KERNELS=portable"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), QZ5M_RENDER_PATH);
        // The longer time limit leaves room for the 30-minute render of the endless song. The
        // environment entries are given to the tool's process.
        const ToolRun r = runTool(arguments, work_.string(), 60000, c.environment);
        EXPECT_EQ(r.exitCode, 0) << c.arguments[1];
        EXPECT_EQ(r.err, c.warnings);
    }
}

// Several songs, as other players take them: each to its own WAV file, the
// failures named at the end, the others rendered all the same.
TEST_F(RenderTool, RendersEverySongItIsGivenAndNamesThoseThatFail)
{
    writeSong("a.xm", tools::testing::shortSong());
    writeSong("b.xm", tools::testing::shortSong().name("second"));
    writeSong("sub/a.xm", tools::testing::shortSong());
    tools::testing::writeBytes(work_ / "bad.xm", {'n', 'o'});
    // A failure does not stop the songs after it; b.xm is still rendered.
    const ToolRun r = run({"-q", "a.xm", "bad.xm", "b.xm", "sub/a.xm"});
    EXPECT_EQ(r.exitCode, 1);
    // Errors come in the order the songs are met, then one summary line. sub/a.xm fails because
    // a.xm already took a.wav.
    EXPECT_EQ(r.err, "qz5m-render: 'bad.xm' is not an XM or MOD file\n"
                     "qz5m-render: 'sub/a.xm' would be written to 'a.wav' too, after 'a.xm'; render it apart with -o\n"
                     "qz5m-render: 2 of 4 songs failed: 'bad.xm', 'sub/a.xm'\n");
    // sub/a.xm gets no output: there is no a.wav in sub/ and only one a.wav at the top.
    EXPECT_EQ(tools::testing::listDirectory(work_),
              (std::vector<std::string>{"a.wav", "a.xm", "b.wav", "b.xm", "bad.xm", "sub"}));
    EXPECT_EQ(readWavFile((work_ / "b.wav").string()).dataSize, 4u * tools::testing::shortSongFrames);

    // -o names the folder they go into.
    fs::create_directory(work_ / "out");
    // With several songs, -o names an existing folder, and each WAV is named after its song inside
    // it.
    const ToolRun intoFolder = run({"-q", "-o", "out", "a.xm", "b.xm"});
    EXPECT_EQ(intoFolder.exitCode, 0) << intoFolder.err;
    EXPECT_EQ(tools::testing::listDirectory(work_ / "out"), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(readBytes(work_ / "out" / "a.wav"), readBytes(work_ / "a.wav"));

    // Reports one after the other.
    const ToolRun info = run({"--info", "a.xm", "b.xm"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    // The second report starts after a newline, so each name line is found at the start of a line,
    // not inside another line.
    const std::size_t second = info.out.find("\nname:            second\n");
    ASSERT_NE(second, std::string::npos) << info.out;
    EXPECT_EQ(info.out.rfind("name:            short tune\n", 0), 0u) << info.out;
}

// A song from standard input or a named pipe (as <(...) gives) is read into
// memory, since it can be read only once; up to a size the error names.
TEST_F(RenderTool, ReadsASongFromAPipe)
{
    const std::vector<uint8_t> song = tools::testing::shortSong().xm();
    writeSong("tune.xm", tools::testing::shortSong());
    ASSERT_EQ(run({"-q", "-o", "file.wav", "tune.xm"}).exitCode, 0);
    const std::vector<uint8_t> expected = readBytes(work_ / "file.wav");

    tools::testing::ToolProcess input;
    // /dev/stdin is named as the song, and the song's bytes arrive through the tool's standard
    // input pipe.
    ASSERT_TRUE(input.start({QZ5M_RENDER_PATH, "-q", "-o", "stdin.wav", "/dev/stdin"}, work_.string(),
                            tools::testing::Input::pipe));
    ASSERT_TRUE(input.send(std::string(song.begin(), song.end())));
    // Closing the input ends the song for the tool; without it the tool would keep waiting for
    // more bytes.
    input.closeInput();
    const ToolRun fromInput = input.finish(30000);
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
    EXPECT_EQ(readBytes(work_ / "stdin.wav"), expected);

    // A named pipe, fed by a writer that stops when the tool stops reading.
    ::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(::mkfifo((work_ / "fifo.xm").c_str(), 0600), 0);
    const auto feed = [&](const std::vector<uint8_t>& bytes, std::size_t repeat) {
        // bytes is copied into the thread, so the writer keeps its own data after feed returns.
        return std::thread([this, bytes, repeat] {
            // Blocks until the tool opens the FIFO for reading. The loop stops at the first short
            // or failed write, which is how a writer ends when the tool stops reading early.
            const int fd = ::open((work_ / "fifo.xm").c_str(), O_WRONLY);
            for (std::size_t k = 0; fd >= 0 && k < repeat; ++k)
                if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                    break;
            if (fd >= 0)
                ::close(fd);
        });
    };
    std::thread writer = feed(song, 1);
    const ToolRun fromFifo = run({"-q", "-o", "fifo.wav", "fifo.xm"});
    writer.join();
    EXPECT_EQ(fromFifo.exitCode, 0) << fromFifo.err;
    EXPECT_EQ(readBytes(work_ / "fifo.wav"), expected);

    // 257 writes of 1 MiB each, 257 MiB in all, one MiB more than the 256 MiB the tool will read
    // from a pipe.
    writer = feed(std::vector<uint8_t>(1 << 20, 0), 257);
    const ToolRun tooLarge = run({"-q", "-o", "large.wav", "fifo.xm"});
    writer.join();
    EXPECT_EQ(tooLarge.exitCode, 1);
    EXPECT_EQ(tooLarge.err, "qz5m-render: 'fifo.xm' holds more than 256 MiB, the most read of a song from a pipe or a "
                            "device\n");
    // The song is refused before any output is opened.
    EXPECT_FALSE(fs::exists(work_ / "large.wav"));
}

TEST_F(RenderTool, NoPartialFileIsLeftWhenWritingFails)
{
    const std::string song = writeSong("tune.xm", tools::testing::shortSong());
    // A directory at the output's path: the open for writing fails.
    fs::create_directory(work_ / "taken.wav");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"-o", "taken.wav", song}, "qz5m-render: cannot write 'taken.wav': Is a directory\n"},
        {{"-o", "nowhere/x.wav", song}, "qz5m-render: cannot write 'nowhere/x.wav': No such file or directory\n"},
        {{"--dump-xm", "taken.wav", song}, "qz5m-render: cannot write 'taken.wav': Is a directory\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.message);
    }
    EXPECT_EQ(tools::testing::listDirectory(work_), (std::vector<std::string>{"taken.wav", "tune.xm"}));
    // The directory stays empty, so no temporary file was made inside it either.
    EXPECT_TRUE(fs::is_empty(work_ / "taken.wav"));
}

TEST_F(RenderTool, AnInterruptedRenderingLeavesNoFile)
{
    const std::string song = writeSong("realistic.xm", test::realisticSongBuilder());
    tools::testing::ToolProcess tool;
    // 21600 seconds is six hours: the render cannot finish before the interrupt is sent.
    ASSERT_TRUE(tool.start({QZ5M_RENDER_PATH, "-t", "21600", "-j", "1", "-o", "long.wav", song}, work_.string(),
                           tools::testing::Input::nothing));
    // Wait until the temporary file has some sound in it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool writing = false;
    // The tool writes into a file named after the output with ".part-" added. The loop waits for
    // that file to pass a million bytes, or gives up after 30 seconds or when the tool exits.
    while (!writing && std::chrono::steady_clock::now() < deadline && tool.running()) {
        for (const std::string& name : tools::testing::listDirectory(work_)) {
            // The part file can vanish between the listing and the size check; the error code
            // keeps that from throwing.
            std::error_code ignored;
            if (name.rfind("long.wav.part-", 0) == 0 && fs::file_size(work_ / name, ignored) > 1000000)
                writing = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(writing);
    tool.interrupt();
    const ToolRun r = tool.finish(10000);
    EXPECT_EQ(r.exitCode, 130);
    // Only the song remains: the interrupted tool removed its part file and made no long.wav.
    EXPECT_EQ(tools::testing::listDirectory(work_), std::vector<std::string>{"realistic.xm"});
}

TEST_F(RenderTool, DumpXmWritesASongFileAsItIs)
{
    const std::string song = writeSong("tune.xm", tools::testing::shortSong());
    const ToolRun r = run({"--dump-xm", "copy.xm", song});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // For a song read from a file, --dump-xm writes the same bytes back.
    EXPECT_EQ(readBytes(work_ / "copy.xm"), readBytes(song));
    EXPECT_EQ(tools::testing::listDirectory(work_), (std::vector<std::string>{"copy.xm", "tune.xm"}));
}

TEST_F(RenderTool, UnusableDirectoryExitsWithOneAndSaysWhy)
{
    tools::testing::writeBytes(work_ / "plain-file", {'x'});
    const std::string song = writeSong("tune.xm", tools::testing::shortSong());
    const std::string file = (work_ / "plain-file").string();
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--dump-samples", file}, "qz5m-render: '" + file + "' is not a directory\n"},
        {{"--dump-samples", file + "/below"},
         "qz5m-render: cannot create directory '" + file + "/below': Not a directory\n"},
        // A mistyped path makes no tree of folders: only the last is made.
        {{"--stems", "typo/a/b", song}, "qz5m-render: cannot create directory 'typo/a/b': 'typo/a' does not exist\n"},
        {{"--dump-samples", "typo/a/"}, "qz5m-render: cannot create directory 'typo/a/': 'typo' does not exist\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments[1];
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    // None of the failed runs made a folder.
    EXPECT_EQ(tools::testing::listDirectory(work_), (std::vector<std::string>{"plain-file", "tune.xm"}));
}

TEST_F(RenderTool, DumpSamplesWritesFifteenMonoFilesOfTheStartUpValues)
{
    const fs::path directory = work_ / "for-the-dump";  // created as needed
    const ToolRun r = run({"--dump-samples", directory.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> report = lines(r.out);
    // One report line for each baked program, in table order.
    ASSERT_EQ(report.size(), std::size_t(synth::bakedProgramCount)) << r.out;

    // The same programs in the same order from a fresh random sequence, as
    // the engine runs them at start-up.
    synth::RandomSequence random;
    // The one random sequence is used for all programs in turn, so they must be rendered in table
    // order to give the tool's results.
    for (int k = 0; k < synth::bakedProgramCount; ++k) {
        const int instrument = synth::bakedInstrumentTable[k];
        const synth::HeapArray<int16_t> pcm = synth::renderProgramPcm(synth::synthProgramTable[k], random);
        const std::vector<int16_t> expected(pcm.begin(), pcm.end());
        const fs::path file = directory / instrumentFileName(instrument);
        const WavFile wav = readWavFile(file.string());
        EXPECT_EQ(wav.riff, "RIFF") << file;
        EXPECT_EQ(wav.formatTag, 1) << file;
        EXPECT_EQ(wav.channels, 1) << file;
        EXPECT_EQ(wav.sampleRate, 44100u) << file;
        EXPECT_EQ(wav.bitsPerSample, 16) << file;
        // Mono 16-bit: 2 bytes a sample.
        EXPECT_EQ(wav.dataSize, 2 * expected.size()) << file;
        EXPECT_EQ(wav.samples, expected) << file;

        char prefix[32];
        // The longest prefix, "instrument 16  samples 123456", is 29 characters, so the 32-byte
        // buffer holds it with its terminating zero.
        std::snprintf(prefix, sizeof prefix, "instrument %02d  samples %6zu", instrument, expected.size());
        EXPECT_EQ(report[k].rfind(prefix, 0), 0u) << report[k];
    }
    // The first and last file names are checked to exist. instrument_10.wav must not be made.
    EXPECT_TRUE(fs::exists(directory / "instrument_01.wav"));
    EXPECT_TRUE(fs::exists(directory / "instrument_16.wav"));
    EXPECT_FALSE(fs::exists(directory / "instrument_10.wav"));
}

}  // namespace
}  // namespace qz5m::render

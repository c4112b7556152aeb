// qz5m-render with a song source (compiled and baked as the program makes
// its song), with channels left out (--solo, --mute), and with every
// channel on its own (--stems), checked against full renderings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "song_sources.h"
#include "stems.h"
#include "tests/support/realistic_song.h"
#include "tool_files.h"
#include "tool_process.h"
#include "tool_songs.h"
#include "tools/songc/budget_report.h"
#include "tools/songc/song_compile.h"

namespace qz5m::render {
namespace {

namespace fs = std::filesystem;
using tools::testing::readWavFile;
using tools::testing::ToolRun;
using tools::testing::WavFile;

// Each test gets a fresh fixture: a scratch directory holding real.xm from the realistic song
// builder, with the tool run inside that directory so every relative name in the arguments lands
// there.
class RenderChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops before writing real.xm or running the tool when the scratch path is empty.
        ASSERT_FALSE(work_.empty());
        ASSERT_TRUE(tools::testing::writeBytes(work_ / "real.xm", test::realisticSongBuilder().xm()));
    }

    ToolRun run(std::vector<std::string> arguments)
    {
        // Arguments arrive by value, so putting the tool's path in front leaves the caller's list
        // alone.
        arguments.insert(arguments.begin(), QZ5M_RENDER_PATH);
        return tools::testing::runTool(arguments, work_.string());
    }

    // Renders and returns the samples; fails the test when the tool does.
    std::vector<int16_t> samples(std::vector<std::string> arguments, const std::string& output)
    {
        // The quiet flag and output name go after the input file. The exit code is checked with
        // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
        // returning void.
        arguments.insert(arguments.end(), {"-q", "-o", output});
        const ToolRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readWavFile((work_ / output).string()).samples;
    }

    // scratch_ must stay declared before work_: members are built in declaration order, and work_
    // reads scratch_.path().
    tools::testing::ScratchDirectory scratch_;
    const fs::path work_ = scratch_.path();
};

TEST_F(RenderChannels, StemsAreEachChannelAloneAndSumToTheFullMix)
{
    // Writes only the stems, so stdout must stay empty and the work directory must gain nothing
    // but the stems folder.
    const ToolRun r = run({"-q", "-t", "3", "--stems", "stems", "real.xm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> names;
    // Stem names count from 1, so the folder must hold exactly one file per song channel, in this
    // order.
    for (int c = 1; c <= test::songChannels; ++c)
        names.push_back(stemFileName(c));
    ASSERT_EQ(tools::testing::listDirectory(work_ / "stems"), names);
    EXPECT_EQ(tools::testing::listDirectory(work_), (std::vector<std::string>{"real.xm", "stems"}))
        << "--stems alone renders no mix";

    std::vector<WavFile> stems;
    for (const std::string& name : names)
        stems.push_back(readWavFile((work_ / "stems" / name).string()));
    const std::vector<int16_t> full = samples({"-t", "3", "real.xm"}, "full.wav");
    // 2 sides × 3 s × 44100 Hz = 264600 samples.
    ASSERT_EQ(full.size(), 2u * 3 * 44100);
    int worst = 0;
    // Each stem is rounded to 16 bits on its own, so their sum can drift from the mix by up to one
    // unit per channel (22 at most here). Samples where the mix sits at full scale are skipped,
    // because the mix clips there and the sum of stems does not.
    for (size_t i = 0; i < full.size(); ++i) {
        int sum = 0;
        for (const WavFile& stem : stems)
            sum += stem.samples.at(i);
        if (std::abs(full[i]) < 32767)
            worst = std::max(worst, std::abs(sum - full[i]));
    }
    EXPECT_LE(worst, test::songChannels) << "one unit per channel per sample at most";
    EXPECT_EQ(stems[0].channels, 2);
    EXPECT_EQ(stems[0].sampleRate, 44100u);

    // A channel alone, by --solo or by muting all the others, is its stem.
    for (const auto& [channel, others] : {std::pair{1, std::string("2-22")}, std::pair{17, std::string("1-16,18-22")}}) {
        const std::vector<int16_t>& stem = stems[static_cast<size_t>(channel - 1)].samples;
        EXPECT_EQ(samples({"-t", "3", "--solo", std::to_string(channel), "real.xm"}, "solo.wav"), stem) << channel;
        EXPECT_EQ(samples({"-t", "3", "-j", "1", "--mute", others, "real.xm"}, "mute.wav"), stem) << channel;
    }
}

// --mute is given in its "=" form here, and a muted channel inside the solo range drops out of it.
TEST_F(RenderChannels, SoloAndMuteCombineAndStemsFollowThem)
{
    // --solo 2-4 --mute 3 hears channels 2 and 4, as --mute 1,3,5-22 does.
    const std::vector<int16_t> both = samples({"-t", "2", "--solo", "2-4", "--mute=3", "real.xm"}, "a.wav");
    EXPECT_EQ(samples({"-t", "2", "--mute", "1,3,5-22", "real.xm"}, "b.wav"), both);
    // The full mix must differ, or the equality above would prove nothing about the selection.
    EXPECT_NE(samples({"-t", "2", "real.xm"}, "c.wav"), both);

    // Stems follow the same selection: only channels 2 and 4 get a file.
    const ToolRun r = run({"-q", "-t", "1", "--solo", "2-4", "--mute=3", "--stems", "heard", "real.xm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(tools::testing::listDirectory(work_ / "heard"),
              (std::vector<std::string>{stemFileName(2), stemFileName(4)}));
}

// Channel 2 has no notes, yet its speed and global-volume effects still change what channel 1
// sounds like, whether channel 2 is muted or not.
TEST_F(RenderChannels, AMutedChannelsTempoAndGlobalVolumeStillAct)
{
    // Channel 1 plays a note every row; channel 2 only sets the speed and
    // the global volume.
    const auto song = [](bool effects) {
        std::vector<test::CellAt> cells;
        for (int row = 0; row < 16; ++row)
            cells.push_back({row, 0, {static_cast<uint8_t>(49 + row % 5), 1, 0, 0, 0}});
        if (effects) {
            cells.push_back({4, 1, {0, 0, 0, 0x0F, 2}});     // speed 2
            cells.push_back({8, 1, {0, 0, 0, 0x10, 0x10}});  // global volume 16
        }
        return test::XmBuilder().channels(2).speed(4).order({0}).pattern(16, cells).instrument(
            test::InstrumentSpec::withSample(tools::testing::toneSample(60)));
    };
    ASSERT_TRUE(tools::testing::writeBytes(work_ / "effects.xm", song(true).xm()));
    ASSERT_TRUE(tools::testing::writeBytes(work_ / "plain.xm", song(false).xm()));
    const std::vector<int16_t> muted = samples({"-t", "1", "--mute", "2", "effects.xm"}, "muted.wav");
    EXPECT_EQ(samples({"-t", "1", "--solo", "1", "effects.xm"}, "solo.wav"), muted);
    EXPECT_EQ(samples({"-t", "1", "effects.xm"}, "full.wav"), muted) << "channel 2 adds no sound of its own";
    // Without the effects the rendering differs, which shows the muted channel's effects did take
    // hold.
    EXPECT_NE(samples({"-t", "1", "--mute", "2", "plain.xm"}, "plain.wav"), muted);
}

// Each bad selection is a usage error: exit code 2, one line on stderr starting with the given
// message and pointing to --help, and no file written.
TEST_F(RenderChannels, ChannelsThatCannotBeHeardAreUsageErrors)
{
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string message;
    } cases[] = {
        {{"--solo", "0", "real.xm"}, 2,
         "qz5m-render: option '--solo': '0' is not a channel (1 to 32) or a range of them (3-5)"},
        {{"--mute", "3-1", "real.xm"}, 2,
         "qz5m-render: option '--mute': '3-1' is not a channel (1 to 32) or a range of them (3-5)"},
        {{"--mute", "real.xm"}, 2, "qz5m-render: option '--mute': 'real.xm' is not a channel (1 to 32) or a range of them (3-5)"},
        {{"--solo", "4,23", "real.xm"}, 2, "qz5m-render: channel 23 does not exist: the song has 22 channels"},
        // Nothing left to hear would only write silence.
        {{"--solo", "1", "--mute", "1", "real.xm"}, 2,
         "qz5m-render: --solo and --mute leave no channel to hear: the song has 22 channels"},
        {{"--mute", "1-22", "--stems", "stems", "real.xm"}, 2,
         "qz5m-render: --mute leaves no channel to hear: the song has 22 channels"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.code) << c.arguments[0] << " " << c.arguments[1];
        // rfind from position 0 returns 0 only when err starts with the message.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(" (see 'qz5m-render --help')\n"), std::string::npos) << r.err;
    }
    // None of the failing runs may leave an output file or stems folder behind.
    EXPECT_EQ(tools::testing::listDirectory(work_), std::vector<std::string>{"real.xm"});
}

// The source is compiled here with songc as well, so the budget at the end of --info can be
// compared with what songc itself reports.
TEST_F(RenderChannels, ASourceIsCompiledAndItsBudgetShown)
{
    const std::string text = tools::testing::rowSongSource(QZ5M_SONG_SOURCE, true);
    ASSERT_TRUE(tools::testing::writeText(work_ / "rows.song", text));
    const ToolRun info = run({"--info", "rows.song"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    songc::CompiledSong compiled;
    std::string error;
    ASSERT_TRUE(songc::compileSong(text, "rows.song", compiled, error)) << error;
    const std::string budget = songc::budgetReport(compiled.song, compiled.report);
    // 34 characters: the padded name line, its newline, then "song:" and three spaces.
    EXPECT_EQ(info.out.substr(0, 34), "name:            row song\nsong:   ");
    EXPECT_NE(info.out.find("rows.song (source, compiled and baked as the program bakes it)\n"), std::string::npos);
    // 1354752 frames / 44100 Hz = 30.72 s, shown as 0:30.720.
    EXPECT_NE(info.out.find("one pass:        0:30.720 (1354752 frames, 128 rows;"), std::string::npos) << info.out;
    ASSERT_GE(info.out.size(), budget.size());
    EXPECT_EQ(info.out.substr(info.out.size() - budget.size()), budget) << "what songc --report says";

    const std::vector<int16_t> rows = samples({"-t", "1", "rows.song"}, "rows.wav");
    EXPECT_EQ(rows.size(), 2u * 44100);
    // Fails if every sample is zero.
    EXPECT_NE(std::count(rows.begin(), rows.end(), 0), static_cast<std::ptrdiff_t>(rows.size())) << "it sounds";
}

TEST_F(RenderChannels, ASourceThatDoesNotCompileSaysWhereAndExitsWithOne)
{
    // The third line, "speed fast", is where compiling must fail.
    ASSERT_TRUE(tools::testing::writeText(work_ / "bad.song", "song \"bad\"\nchannels 2\nspeed fast\n"));
    const ToolRun r = run({"bad.song"});
    // A source that fails to compile exits with 1, apart from the usage errors' 2, and names the
    // file and line.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("qz5m-render: bad.song:3: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // Nothing rendered: the directory holds only the two inputs.
    EXPECT_EQ(tools::testing::listDirectory(work_), (std::vector<std::string>{"bad.song", "real.xm"}));
}

#ifdef QZ5M_SONG_IMAGE
// Built only when the program carries a song image. Rendering without an input file uses that
// built-in song, so its source must give the same samples and the same dumped XM bytes.
TEST_F(RenderChannels, TheBuiltInSongsSourcePlaysAsTheBuiltInSong)
{
    EXPECT_EQ(samples({"-t", "4", QZ5M_SONG_SOURCE}, "source.wav"), samples({"-t", "4"}, "built-in.wav"));
    ASSERT_EQ(run({"--dump-xm", "source.xm", QZ5M_SONG_SOURCE}).exitCode, 0);
    ASSERT_EQ(run({"--dump-xm", "built-in.xm"}).exitCode, 0);
    EXPECT_TRUE(tools::testing::readBytes(work_ / "source.xm") == tools::testing::readBytes(work_ / "built-in.xm"))
        << "the same baked image";
}
#endif

}  // namespace
}  // namespace qz5m::render

// The position qz5m-play shows is the one being heard: the row whose tick
// the device has reached, not the row the audio thread computes two seconds
// ahead.
#include <gtest/gtest.h>

#include "mixer/output.h"
#include "mixer/output_buffers.h"
#include "mixer/virtual_wave_out.h"
#include "module/stream.h"
#include "play_run.h"
#include "position_log.h"
#include "sequencer/sequencer.h"
#include "tests/support/memory_stream.h"
#include "tool_songs.h"

namespace qz5m::play {
namespace {

constexpr int64_t rowFrames = 3 * 882;  // the short song: speed 3 at 125 BPM

TEST(PositionLog, GivesTheRowAtTheFrameTheDeviceHasReached)
{
    const std::vector<uint8_t> noBytes;
    test::installMemoryStream(noBytes.data(), 0);  // playback needs callbacks installed
    test::OwnedModule module = tools::testing::shortSong().module();
    module->tickCallback = &seq::sequencerTick;
    PositionLog log;
    mix::Player player(module.get());
    logRowsOf(player, log);
    mix::VirtualWaveOutDevice device;
    mix::setOutputDevice(&device);
    mix::setAudioThreadEnabled(false);
    ASSERT_TRUE(mix::startPlayback(player));
    // The ring holds two seconds already: the song's own fields stand 33
    // rows ahead (88400 frames), in its third pass.
    EXPECT_EQ(module->order * 8 + module->row, 33 % 16);

    const struct {
        int64_t frame;
        int32_t order, row;
    } heard[] = {
        {0, 0, 0}, {rowFrames - 1, 0, 0}, {rowFrames, 0, 1}, {7 * rowFrames + 5, 0, 7}, {8 * rowFrames, 1, 0},
        {17 * rowFrames, 0, 1},  // the song goes on after one pass
    };
    for (const auto& h : heard) {
        const std::optional<RowHeard> row = log.rowAt(h.frame);
        ASSERT_TRUE(row) << h.frame;
        EXPECT_EQ(row->order, h.order) << h.frame;
        EXPECT_EQ(row->row, h.row) << h.frame;
        EXPECT_EQ(row->pattern, h.order) << h.frame;  // order {0, 1}
        EXPECT_EQ(row->rowCount, 8);
        EXPECT_LE(row->frame, h.frame);
        // Keep the log filled as the device moves on.
        device.play(static_cast<uint32_t>(mix::outputGeometry.blockFrames) * mix::bytesPerFrame);
        mix::refillPlayedBlocks();
    }
    mix::stopPlayback(module.get());
    mix::setOutputDevice(nullptr);
    mix::setAudioThreadEnabled(true);
}

TEST(PositionLog, DropsRowsRatherThanOverwritingUnreadOnes)
{
    PositionLog log;
    for (int32_t k = 0; k < 5000; ++k)
        log.record({k, 0, 0, k, 64});
    EXPECT_EQ(log.rowAt(100000)->row, 4095);
    log.record({200000, 1, 2, 3, 64});
    EXPECT_EQ(log.rowAt(150000)->row, 4095) << "not reached yet";
    EXPECT_EQ(log.rowAt(200000)->order, 1);
}

TEST(StatusLine, ShowsPositionPatternRowAndTimes)
{
    EXPECT_EQ(statusLine(RowHeard{0, 3, 12, 7, 64}, 28, 44100 * 62, 44100 * 243),
              "order   3/28  pattern  12  row   7/64  1:02 / 4:03");
    EXPECT_EQ(statusLine(std::nullopt, 28, 0, 44100), "starting  0:00 / 0:01");
}

TEST(StatusLine, ShowsThePassWhenLoopingAndFitsANarrowTerminal)
{
    const RowHeard row{0, 3, 12, 7, 64};
    EXPECT_EQ(statusLine(row, 28, 44100 * 62, 44100 * 243, 2),
              "pass 2  order   3/28  pattern  12  row   7/64  1:02 / 4:03");
    EXPECT_EQ(statusLine(row, 28, 44100 * 62, 44100 * 243, 2, 40), "pass 2 ord 3/28 row 7/64 1:02/4:03");
    EXPECT_EQ(statusLine(row, 28, 44100 * 62, 44100 * 243, 0, 40), "ord 3/28 row 7/64 1:02/4:03");
    EXPECT_EQ(statusLine(row, 28, 44100 * 62, 44100 * 243, 0, 12), "ord 3/28 ro");
}

// A song of 100 frames a pass whose return row was first played at frame
// 40 (a restart position past the start): later passes last 60 frames.
TEST(PassPosition, CountsPassesFromWhereTheSongComesBack)
{
    tools::OnePass pass;
    pass.frames = 100;
    pass.returnFrame = 40;
    const struct {
        int64_t heard;
        int64_t pass;
        int64_t frames;
    } cases[] = {{0, 1, 0}, {99, 1, 99}, {100, 2, 40}, {159, 2, 99}, {160, 3, 40}, {100 + 60 * 7 + 5, 9, 45}};
    for (const auto& c : cases) {
        const PassPosition at = passPosition(c.heard, pass);
        EXPECT_EQ(at.pass, c.pass) << c.heard;
        EXPECT_EQ(at.frames, c.frames) << c.heard;
    }
    pass.capped = true;  // never comes back: one long pass
    EXPECT_EQ(passPosition(500, pass).pass, 1);
}

}  // namespace
}  // namespace qz5m::play

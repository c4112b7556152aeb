// MOD songs made in code, played tick by tick: ProTracker's rules where
// they differ from XM's (no effect memory, period limits, vibrato only on
// later ticks, offsets beyond the sample, note cut at tick 0), and the
// pattern-loop and speed-0 behaviours of both formats.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mixer/player.h"
#include "module/song_loader.h"
#include "sequencer/effects.h"
#include "sequencer/sequencer.h"
#include "tests/sequencer/song_player.h"
#include "tests/support/mod_builder.h"

namespace qz5m::test {
namespace {

// Deleter for song_, so the loaded module is handed back to song::releaseModule when the ModPlayer
// is destroyed.
struct Released {
    void operator()(song::Module* module) const { song::releaseModule(module); }
};

// Plays a MOD made in code from its start.
class ModPlayer {
public:
    // Turns the builder into MOD bytes, loads them with the module loader, points the player at
    // the result and prepares playback; the first sequencerTick is then the row tick of row 0.
    explicit ModPlayer(const ModBuilder& builder)
    {
        const std::vector<uint8_t> bytes = builder.bytes();
        song_.reset(song::loadModuleFromMemory(bytes.data(), bytes.size()));
        EXPECT_NE(song_, nullptr);
        player_.module = song_.get();
        seq::preparePlayback(player_);
    }
    seq::Channel& channel(int i = 0) { return player_.channels[i]; }
    mix::Voice& voice(int i = 0) { return *player_.channels[i].voice; }
    template <typename Value>
    std::vector<int> trace(int ticks, Value value)
    {
        std::vector<int> values;
        for (int i = 0; i < ticks; ++i) {
            seq::sequencerTick(player_);
            values.push_back(static_cast<int>(value(*this)));
        }
        return values;
    }
    // Playback position (order, row, tick) and speed are read from the module, which the sequencer
    // updates as it plays.
    song::Module& module() { return *song_; }

private:
    // Declared before player_, so it is destroyed after it: the player's pointer into the module
    // stays valid for the player's whole life.
    std::unique_ptr<song::Module, Released> song_;
    mix::Player player_;
};

// A 512-frame sample with a loop, so an offset past its end has a loop start to fall back to.
ModSample looped() { return ModSample::constant(512, 40).loop(0, 256); }

// Row 0 plays C-2 with sample 1; rows 1 on hold the given effects.
ModBuilder twoRows(ModCellSpec second, ModCellSpec third = {})
{
    // Period 428 is C-2. The third cell defaults to empty. At speed 6, row 1 fills ticks 6 to 11
    // and row 2 fills ticks 12 to 17.
    return ModBuilder().pattern({{0, 0, {428, 1, 0, 0}}, {1, 0, second}, {2, 0, third}}).sample(looped());
}

TEST(ModPlayback, SlidesKeepNoMemoryAndStopAtTheLimits)
{
    // The channel stores periods at four times MOD's resolution; dividing by 4 gives table values
    // such as 428.
    const auto period = [](ModPlayer& p) { return p.channel().period / 4; };
    const struct {
        const char* what;
        ModCellSpec second, third;
        // Slides move only on the later ticks: 1x4 goes 428, then 424 down to 408 over five ticks.
        // 100 then has no memory to reuse. 1FF goes 428 - 255 = 173, then clamps at 113. E12 moves
        // 2 once on the row tick.
        std::vector<int> periods;  // ticks 6..17 (rows 1 and 2)
    } cases[] = {
        {"1xx then 100 slides by nothing", {0, 0, 0x1, 4}, {0, 0, 0x1, 0},
         {428, 424, 420, 416, 412, 408, 408, 408, 408, 408, 408, 408}},
        {"1FF stops at B-3 (113)", {0, 0, 0x1, 0xFF}, {},
         {428, 173, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113}},
        {"2FF stops at C-1 (856)", {0, 0, 0x2, 0xFF}, {},
         {428, 683, 856, 856, 856, 856, 856, 856, 856, 856, 856, 856}},
        {"E12 then E10 moves once", {0, 0, 0xE, 0x12}, {0, 0, 0xE, 0x10},
         {426, 426, 426, 426, 426, 426, 426, 426, 426, 426, 426, 426}},
    };
    for (const auto& c : cases) {
        ModPlayer player(twoRows(c.second, c.third));
        player.trace(6, period);
        EXPECT_EQ(player.trace(12, period), c.periods) << c.what;
    }
}

TEST(ModPlayback, VolumeRules)
{
    const auto volume = [](ModPlayer& p) { return p.channel().volume; };
    const struct {
        const char* what;
        ModCellSpec second, third;
        // A02 drops 2 per later tick, from 64 to 54. EC2 leaves ticks 0 and 1 of row 2 at the
        // retriggered 64 and cuts on tick 2.
        std::vector<int> volumes;  // ticks 6..17
    } cases[] = {
        {"A02 then A00 slides by nothing", {0, 0, 0xA, 0x02}, {0, 0, 0xA, 0x00},
         {64, 62, 60, 58, 56, 54, 54, 54, 54, 54, 54, 54}},
        {"C7F is 64", {0, 0, 0xC, 0x7F}, {}, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64}},
        {"an instrument alone restores the sample's volume", {0, 0, 0xC, 0x10}, {0, 1, 0, 0},
         {16, 16, 16, 16, 16, 16, 64, 64, 64, 64, 64, 64}},
        {"a note alone keeps the volume", {0, 0, 0xC, 0x10}, {428, 0, 0, 0},
         {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16}},
        {"EC0 cuts on the row tick, EC2 on tick 2", {0, 0, 0xE, 0xC0}, {428, 1, 0xE, 0xC2},
         {0, 0, 0, 0, 0, 0, 64, 64, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ModPlayer player(twoRows(c.second, c.third));
        player.trace(6, volume);
        EXPECT_EQ(player.trace(12, volume), c.volumes) << c.what;
    }
}

TEST(ModPlayback, VibratoSoundsOnLaterTicksOnly)
{
    ModPlayer player(twoRows({0, 0, 0x4, 0x4F}));
    // Row 0 is played without recording, so delta[0] is row 1's row tick.
    player.trace(6, [](ModPlayer&) { return 0; });
    const auto delta = player.trace(6, [](ModPlayer& p) { return p.channel().periodDelta; });
    EXPECT_EQ(delta[0], 0);  // the row tick
    EXPECT_EQ(delta[1], 0);  // phase 0
    EXPECT_NE(delta[2], 0);
}

// 9xx counts in 256 frames, so 0x01 is frame 256 and 0x02 is frame 512. The looped sample restarts
// at its loop start, while the one-shot sample is swapped for song::emptySample.
TEST(ModPlayback, SampleOffsetBeyondTheSample)
{
    // 512 frames: 9x02 (512) is past the end.
    ModPlayer loopedSong(ModBuilder().pattern({{0, 0, {428, 1, 0x9, 0x02}}}).sample(looped()));
    loopedSong.trace(1, [](ModPlayer&) { return 0; });
    EXPECT_EQ(loopedSong.voice().sample, loopedSong.module().instruments[0].samples[0]);
    EXPECT_EQ(loopedSong.voice().position, 0);  // the loop's start
    ModPlayer oneShot(ModBuilder().pattern({{0, 0, {428, 1, 0x9, 0x02}}}).sample(ModSample::constant(512, 40)));
    oneShot.trace(1, [](ModPlayer&) { return 0; });
    EXPECT_EQ(oneShot.voice().sample, &song::emptySample);
    ModPlayer inside(ModBuilder().pattern({{0, 0, {428, 1, 0x9, 0x01}}}).sample(looped()));
    inside.trace(1, [](ModPlayer&) { return 0; });
    EXPECT_EQ(inside.voice().position, 256);
}

TEST(ModPlayback, NoteDelayStartsTheNoteOnItsTick)
{
    // ED3 holds back row 1's note until tick 3 of the row, so ticks 0 to 2 keep 428 from row 0.
    ModPlayer player(ModBuilder()
                         .pattern({{0, 0, {428, 1, 0, 0}}, {1, 0, {214, 1, 0xE, 0xD3}}})
                         .sample(looped()));
    player.trace(6, [](ModPlayer&) { return 0; });
    EXPECT_EQ(player.trace(6, [](ModPlayer& p) { return p.channel().period / 4; }),
              (std::vector<int>{428, 428, 428, 214, 214, 214}));
}

// Without envelopes the voice hears the channel's volume whole: a sample at
// 64 sounds as loud as an XM note at full volume, on the left output only.
TEST(ModPlayback, ANoteSoundsAtTheSamplesVolume)
{
    ModPlayer player(ModBuilder().pattern({{0, 0, {428, 1, 0, 0}}}).sample(looped()));
    player.trace(1, [](ModPlayer&) { return 0; });
    // Channel volume 64 becomes voice volume 127. Channel 0's panning of 255 puts all of it on
    // leftTarget.
    EXPECT_EQ(player.voice().volume, 127);
    EXPECT_EQ(player.voice().leftTarget, 127);
    EXPECT_EQ(player.voice().rightTarget, 0);
}

TEST(ModPlayback, ChannelsStartPannedLeftRightRightLeft)
{
    ModPlayer player(ModBuilder().pattern({}));
    // 255 is the left side, as ANoteSoundsAtTheSamplesVolume shows, so channels 0 and 3 are left
    // and 1 and 2 are right.
    EXPECT_EQ((std::vector<int>{player.channel(0).panning, player.channel(1).panning, player.channel(2).panning,
                                player.channel(3).panning}),
              (std::vector<int>{255, 0, 0, 255}));
}

// F00 keeps the speed, in MOD as in XM.
TEST(ModPlayback, SpeedZeroKeepsTheSpeed)
{
    ModPlayer player(ModBuilder().pattern({{0, 0, {0, 0, 0xF, 0x00}}}));
    player.trace(1, [](ModPlayer&) { return 0; });
    // 6 is the MOD default, so F00 left it untouched.
    EXPECT_EQ(player.module().speed, 6);
}

// A loop that ends with its pattern: an XM goes on at the loop's start in
// the next pattern, a MOD at row 0.
TEST(ModPlayback, PatternLoopCarriesIntoTheNextPatternInXmOnly)
{
    // Generic so it can take SongPlayer, which exposes player(). It checks for a row tick before
    // ticking and records the position after it, so each entry names the row just played. Only the
    // last three entries are kept.
    const auto rowsAfterLoop = [](auto& player, int ticks) {
        std::vector<int> rows;
        for (int i = 0; i < ticks; ++i) {
            const bool rowTick = player.module().tick == 0;
            seq::sequencerTick(player.player());
            if (rowTick)
                rows.push_back(player.module().order * 100 + player.module().row);
        }
        return std::vector<int>(rows.end() - 3, rows.end());
    };
    SongPlayer xm(XmBuilder()
                      .speed(1)
                      .order({0, 1})
                      .pattern(64, {{48, 0, cell(0, 0, 0, static_cast<uint8_t>(seq::Effect::extended), 0x60)},
                                    {63, 0, cell(0, 0, 0, static_cast<uint8_t>(seq::Effect::extended), 0x61)}})
                      .pattern(64, {}));
    // At speed 1 every tick is a row. 64 rows, then E61 replays rows 48 to 63 (16 ticks); the next
    // two rows are order 1's rows 48 and 49.
    EXPECT_EQ(rowsAfterLoop(xm, 64 + 16 + 2), (std::vector<int>{63, 148, 149}));

    // F01 on row 0 gives the MOD the XM's speed of 1, so the tick counts match.
    ModBuilder mod = ModBuilder().order({0, 1}).pattern({{0, 0, {0, 0, 0xF, 1}}, {48, 0, {0, 0, 0xE, 0x60}},
                                                         {63, 0, {0, 0, 0xE, 0x61}}}).pattern({});
    ModPlayer modPlayer(mod);
    const auto row = [](ModPlayer& p) { return p.module().order * 100 + p.module().row; };
    // ModPlayer has no player() accessor, so trace records the row directly. At speed 1 each tick
    // is a row tick.
    const auto played = modPlayer.trace(64 + 16 + 2, row);
    EXPECT_EQ(std::vector<int>(played.end() - 3, played.end()), (std::vector<int>{63, 100, 101}));
}

}  // namespace
}  // namespace qz5m::test

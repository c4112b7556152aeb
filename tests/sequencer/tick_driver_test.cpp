/*
 * Checks how the tick driver moves through a song, by listing the (order, row) position each row
 * tick reaches. The cases cover pattern loops, pattern delay, speed 0, restart positions, jumps,
 * breaks, and positions that point outside a pattern or the order list. SongPlayer::rowsPlayed
 * records the position after each row tick, and rowRange joined with the + operator builds the
 * expected lists. The last test checks that channels past 32 start no voice while rows are still
 * read at full width.
 */
#include <gtest/gtest.h>

#include "sequencer/effects.h"
#include "tests/sequencer/song_player.h"

namespace qz5m::test {
namespace {

using seq::Effect;
using Rows = std::vector<std::pair<int, int>>;  // (order, row) of each row tick
// Cells hold an effect as its raw byte, so the enum is cast for cell().
constexpr uint8_t fx(Effect effect) { return static_cast<uint8_t>(effect); }

// Rows first to last of one order entry.
Rows rowRange(int order, int first, int last)
{
    // Both ends are included; if last is below first the list is empty.
    Rows rows;
    for (int row = first; row <= last; ++row)
        rows.emplace_back(order, row);
    return rows;
}

// a is taken by value, so the caller's lists are left as they are and sums can be chained.
Rows operator+(Rows a, const Rows& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The loop's start also stays the row the next pattern (here the song's
// restart) begins at.
TEST(TickDriver, PatternLoopPlaysItsRowsCountPlusOneTimes)
{
    // E60 on row 8 marks the loop start; E62 on row 15 jumps back to it twice.
    SongPlayer player(XmBuilder()
                          .speed(1)
                          .pattern(20, {{8, 0, cell(0, 0, 0, fx(Effect::extended), 0x60)},
                                        {15, 0, cell(0, 0, 0, fx(Effect::extended), 0x62)}})
                          .instrument(plainInstrument()));
    // At speed 1, 40 ticks give 40 rows: 16, then 8 and 8 from the loop, then 4 to the pattern's
    // end. The song then restarts at row 8, the loop start.
    EXPECT_EQ(player.rowsPlayed(40),
              rowRange(0, 0, 15) + rowRange(0, 8, 15) + rowRange(0, 8, 15) + rowRange(0, 16, 19) + rowRange(0, 8, 11));
}

TEST(TickDriver, PatternDelayLengthensTheRowAndTheTickStepCountsOn)
{
    // Speed 6 and EE2: row 1 lasts 18 ticks, and channel 1's note cut at tick
    // 15 of that row happens only thanks to the delay.
    SongPlayer player(XmBuilder()
                          .channels(2)
                          .speed(6)
                          .pattern(8, {{0, 1, cell(middleNote, 1)},
                                       {1, 0, cell(0, 0, 0, fx(Effect::extended), 0xE2)},
                                       {1, 1, cell(0, 0, 0, fx(Effect::extended), 0xCF)}})
                          .instrument(plainInstrument()));
    // Seven ticks: row 0's six and row 1's row tick, where EE2 adds 2 x speed 6 = 12 ticks.
    player.play(7);
    EXPECT_EQ(player.module().patternDelayTicks, 12);
    // Ticks 1 to 14 of row 1's 18: the cut is not due yet, so the channel still holds 64.
    player.play(14);
    EXPECT_EQ(player.channel(1).volume, 64);
    player.play(1);
    EXPECT_EQ(player.channel(1).volume, 0);  // tick 15 of row 1
    // These nine ticks are the last two of row 1, row 2's six and row 3's row tick; by then the
    // delay counter is back to 0.
    EXPECT_EQ(player.rowsPlayed(9), rowRange(0, 2, 3));
    EXPECT_EQ(player.module().patternDelayTicks, 0);
}

// Speed 0 in the header plays a row every tick; F00 keeps the speed, as
// other players keep it.
TEST(TickDriver, SpeedZero)
{
    // Speed 0 in the header: five ticks give five rows, and the fifth wraps to row 0.
    SongPlayer player(XmBuilder().speed(0).pattern(4, {}));
    EXPECT_EQ(player.rowsPlayed(5), rowRange(0, 0, 3) + rowRange(0, 0, 0));
    // F00 on row 0 leaves speed 6, so 13 ticks span the row ticks of rows 0, 1 and 2.
    SongPlayer byEffect(XmBuilder().speed(6).pattern(4, {{0, 0, cell(0, 0, 0, fx(Effect::setSpeed), 0)}}));
    EXPECT_EQ(byEffect.rowsPlayed(13), rowRange(0, 0, 2));
}

TEST(TickDriver, NaturalEndContinuesAtTheRestartPosition)
{
    const struct {
        int restart;
        Rows rows;
    } cases[] = {
        {1, rowRange(0, 0, 1) + rowRange(1, 0, 1) + rowRange(1, 0, 1)},
        {0, rowRange(0, 0, 1) + rowRange(1, 0, 1) + rowRange(0, 0, 1)},
        {7, rowRange(0, 0, 1) + rowRange(1, 0, 1) + rowRange(0, 0, 1)},   // outside the song: entry 0
        {-3, rowRange(0, 0, 1) + rowRange(1, 0, 1) + rowRange(0, 0, 1)},
    };
    // Each song has order {0, 1} with two-row patterns. When play passes the end, it goes to the
    // restart entry if that entry exists, and to entry 0 if the value is 0, past the order list or
    // negative.
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder().speed(1).restartPosition(c.restart).order({0, 1}).pattern(2, {}).pattern(2, {}));
        EXPECT_EQ(player.rowsPlayed(6), c.rows) << "restart " << c.restart;
    }
}

TEST(TickDriver, JumpsAndBreaksAcrossChannels)
{
    const struct {
        const char* what;
        song::NoteCell first, second;  // channels 0 and 1 of row 0, order entry 0
        std::pair<int, int> next;
    } cases[] = {
        {"break 0x1F goes to row 25", cell(0, 0, 0, fx(Effect::patternBreak), 0x1F), cell(0), {1, 25}},
        {"break 0x63 goes to the last row, 63", cell(0, 0, 0, fx(Effect::patternBreak), 0x63), cell(0), {1, 63}},
        {"break 0x70 goes to row 0 (70 > 63)", cell(0, 0, 0, fx(Effect::patternBreak), 0x70), cell(0), {1, 0}},
        {"break nibbles need not be decimal", cell(0, 0, 0, fx(Effect::patternBreak), 0x2C), cell(0), {1, 32}},
        {"jump", cell(0, 0, 0, fx(Effect::positionJump), 2), cell(0), {2, 0}},
        {"jump past the song goes to entry 0", cell(0, 0, 0, fx(Effect::positionJump), 3), cell(0), {0, 0}},
        {"jump then break keeps the jump's entry", cell(0, 0, 0, fx(Effect::positionJump), 2),
         cell(0, 0, 0, fx(Effect::patternBreak), 0x05), {2, 5}},
        {"break then jump: the jump wins", cell(0, 0, 0, fx(Effect::patternBreak), 0x05),
         cell(0, 0, 0, fx(Effect::positionJump), 2), {2, 0}},
        {"loop then break: the later row wins", cell(0, 0, 0, fx(Effect::extended), 0x60),
         cell(0, 0, 0, fx(Effect::patternBreak), 0x07), {1, 7}},
    };
    // A break reads its param as tens and units: 0x1F gives 1 x 10 + 15 = 25 and 0x2C gives 32. A
    // result past the pattern's last row, 63, gives row 0.
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder()
                              .channels(2)
                              .speed(2)
                              .order({0, 1, 2})
                              .pattern(64, {{0, 0, c.first}, {0, 1, c.second}})
                              .pattern(64, {})
                              .pattern(64, {}));
        // At speed 2 the four ticks hold two row ticks: row 0 and the position the jump or break
        // chose.
        EXPECT_EQ(player.rowsPlayed(4), (Rows{{0, 0}, c.next})) << c.what;
    }
}

TEST(TickDriver, BreakOnTheLastEntryWrapsToEntryZero)
{
    SongPlayer player(XmBuilder().speed(1).restartPosition(1).order({0, 1}).pattern(4, {}).pattern(4, {{0, 0, cell(0, 0, 0, fx(Effect::patternBreak), 0x02)}}));
    // Play starts at entry 1, the last in the order, whose row 0 breaks to row 2.
    player.module().nextOrder = 1;
    // The break's next entry wraps to 0, not to the restart position 1.
    EXPECT_EQ(player.rowsPlayed(2), (Rows{{1, 0}, {0, 2}}));
}

// What songs can hold but no row step should trust.
TEST(TickDriver, PositionsOutsideTheSongStayInside)
{
    const struct {
        const char* what;
        XmBuilder song;
        int ticks;
        Rows rows;
    } cases[] = {
        {"break to a row the next pattern lacks starts it from row 0",
         XmBuilder().speed(1).order({0, 1}).pattern(4, {{0, 0, cell(0, 0, 0, fx(Effect::patternBreak), 0x20)}}).pattern(16, {}),
         3, Rows{{0, 0}, {1, 0}, {1, 1}}},
        {"loop back to a row beyond the pattern after a jump",
         XmBuilder().speed(1).order({0, 1}).pattern(64, {{40, 0, cell(0, 0, 0, fx(Effect::extended), 0x60)},
                                                         {41, 0, cell(0, 0, 0, fx(Effect::positionJump), 1)}})
             .pattern(8, {{0, 0, cell(0, 0, 0, fx(Effect::extended), 0x61)}}),
         44, rowRange(0, 0, 41) + Rows{{1, 0}, {1, 0}}},
        {"a pattern without rows is passed over",
         XmBuilder().speed(1).order({0, 1}).pattern(0, {}).pattern(2, {}),
         4, Rows{{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
        {"a song without order entries plays entry 0",
         XmBuilder().speed(1).songLength(0).pattern(2, {}),
         3, Rows{{0, 0}, {0, 1}, {0, 0}}},
    };
    for (const auto& c : cases) {
        // In the loop case, E61 loops back to row 40, the start set in pattern 0, which pattern
        // 1's 8 rows lack, so row 0 plays again. The empty pattern shows no row of its own, and a
        // song with zero order entries still plays entry 0.
        SongPlayer player(c.song);
        EXPECT_EQ(player.rowsPlayed(c.ticks), c.rows) << c.what;
    }
}

TEST(TickDriver, OrderEntryNamingNoPatternIsSkipped)
{
    SongPlayer player(XmBuilder().speed(1).order({0, 1}).pattern(2, {}).pattern(2, {}));
    player.module().orderTable[1] = 200;  // past the patterns the song has
    // Entry 1 shows up for a single row tick, and then play wraps back to entry 0.
    EXPECT_EQ(player.rowsPlayed(4), (Rows{{0, 0}, {0, 1}, {1, 0}, {0, 0}}));
}

TEST(TickDriver, ChannelsBeyond32AreSilentAndRowsKeepTheirWidth)
{
    SongPlayer player(XmBuilder()
                          .channels(40)
                          .speed(1)
                          .pattern(4, {{0, 31, cell(middleNote, 1)},
                                       {0, 39, cell(middleNote, 1)},
                                       {1, 0, cell(middleNote, 1, 0x30)},
                                       {1, 35, cell(middleNote, 1)}})
                          .instrument(plainInstrument()));
    // At speed 1 these are the row ticks of rows 0 and 1.
    player.play(2);
    // Channel 31 gets a voice; channels 35 and 39 start none.
    EXPECT_NE(player.voiceSlot(31).sample, nullptr);
    // Row 1's channel-0 cell was found after row 0's 40 cells (column 0x30 gives 32), so rows were
    // read at their full width.
    EXPECT_EQ(player.channel(0).volume, 32);
    // Only slots 0 and 31 may hold a sample.
    for (int v = 0; v < mix::voiceCount; ++v) {
        if (v == 0 || v == 31)
            continue;
        EXPECT_EQ(player.voiceSlot(v).sample, nullptr) << "voice " << v;
    }
}

}  // namespace
}  // namespace qz5m::test

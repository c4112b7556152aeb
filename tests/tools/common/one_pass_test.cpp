// One pass of a song ends where playback would return to an order position
// and row it has already played: after a jump back, at the natural end, or
// after a break into played rows; a pattern loop repeating rows is no end.
#include <gtest/gtest.h>

#include <vector>

#include "one_pass.h"
#include "sequencer/sequencer.h"
#include "tests/support/xm_builder.h"
#include "tool_songs.h"

namespace qz5m::tools {
namespace {

using test::CellAt;
using test::XmBuilder;

constexpr int framesPerTick = 882;  // 125 BPM
constexpr uint8_t jump = 0xB, patternBreak = 0xD, extended = 0xE, setSpeed = 0xF;

CellAt effect(int row, int channel, uint8_t number, uint8_t param) { return {row, channel, {0, 0, 0, number, param}}; }

OnePass measure(const XmBuilder& builder, int64_t cap = onePassCapFrames)
{
    test::OwnedModule module = builder.module();
    module->tickCallback = &seq::sequencerTick;
    return measureOnePass(*module, cap);
}

XmBuilder song(std::vector<uint8_t> order, std::vector<std::vector<CellAt>> patterns, int rows = 4)
{
    XmBuilder builder;
    builder.channels(2).speed(1).bpm(125).order(std::move(order));
    for (const auto& cells : patterns)
        builder.pattern(rows, cells);
    return builder;
}

TEST(OnePass, EndsWherePlaybackReturnsToAPlayedRow)
{
    const struct {
        const char* what;
        XmBuilder builder;
        int64_t rows;
        int32_t returnOrder, returnRow;
        int64_t returnRowsIn;  // rows played before the return row first was
    } cases[] = {
        {"natural end, back to order 0", song({0, 1}, {{}, {}}), 8, 0, 0, 0},
        {"natural end, back to the restart position", song({0, 1, 2}, {{}, {}, {}}).restartPosition(1), 12, 1, 0, 4},
        {"the same pattern at two positions is not a return", song({0, 0}, {{}}), 8, 0, 0, 0},
        {"a jump back", song({0, 1, 2}, {{}, {effect(2, 1, jump, 0)}, {}}), 7, 0, 0, 0},
        {"a jump forward skips what it passes", song({0, 1, 2}, {{effect(1, 0, jump, 2)}, {}, {}}), 6, 0, 0, 0},
        {"a jump past the song goes to order 0", song({0, 1}, {{}, {effect(0, 0, jump, 9)}}), 5, 0, 0, 0},
        {"a break into rows not yet played", song({0, 1}, {{effect(1, 0, patternBreak, 0x02)}, {}}), 4, 0, 0, 0},
        {"a break from the last position into played rows", song({0, 0}, {{effect(3, 0, patternBreak, 0x01)}}), 7, 0, 1,
         1},
        {"a break on the last position lands on order 0",
         song({0, 1}, {{}, {effect(0, 1, patternBreak, 0x02)}}), 5, 0, 2, 2},
    };
    for (const auto& c : cases) {
        const OnePass pass = measure(c.builder);
        EXPECT_FALSE(pass.capped) << c.what;
        EXPECT_EQ(pass.rows, c.rows) << c.what;
        EXPECT_EQ(pass.frames, c.rows * framesPerTick) << c.what;
        EXPECT_EQ(pass.returnOrder, c.returnOrder) << c.what;
        EXPECT_EQ(pass.returnRow, c.returnRow) << c.what;
        EXPECT_EQ(pass.returnFrame, c.returnRowsIn * framesPerTick) << c.what;
    }
}

TEST(OnePass, APatternLoopIsNotTheEnd)
{
    // Rows 1 and 2 loop twice more (E60 at row 1, E62 at row 2): rows 0 1 2
    // 1 2 1 2 3 of pattern 0, then pattern 1 from the loop's start, row 1.
    const XmBuilder loop = song({0, 1}, {{effect(1, 0, extended, 0x60), effect(2, 0, extended, 0x62)}, {}});
    OnePass pass = measure(loop);
    EXPECT_FALSE(pass.capped);
    EXPECT_EQ(pass.rows, 8 + 3);
    EXPECT_EQ(pass.frames, 11 * framesPerTick);
    EXPECT_EQ(pass.returnOrder, 0);
    EXPECT_EQ(pass.returnRow, 0);

    // A loop on the other channel, then a jump back into the looped rows:
    // the return is still found after the loop.
    const XmBuilder loopThenJump =
        song({0, 1}, {{effect(0, 1, extended, 0x60), effect(1, 1, extended, 0x61)}, {effect(1, 0, jump, 0)}});
    pass = measure(loopThenJump);
    EXPECT_EQ(pass.rows, 2 + 2 + 2 + 2);  // rows 0 1 0 1 2 3, then rows 0 1 of position 1
    EXPECT_EQ(pass.returnOrder, 0);
    EXPECT_EQ(pass.returnRow, 0);

    // The loop in a pattern played twice: each visit loops again.
    const XmBuilder twice = song({0, 0}, {{effect(0, 0, extended, 0x60), effect(3, 0, extended, 0x61)}});
    pass = measure(twice);
    EXPECT_EQ(pass.rows, 16);
}

TEST(OnePass, CountsEveryTickOfEveryRowAtItsTempo)
{
    // Speed 3, then speed 5 from row 2 of pattern 0; a pattern delay of 2
    // rows on row 1 of pattern 1; BPM 150 (735 frames) from pattern 1 on.
    const XmBuilder builder = song({0, 1}, {{effect(2, 0, setSpeed, 5)},
                                           {effect(0, 0, setSpeed, 150), effect(1, 1, extended, 0xE2)}})
                                  .speed(3);
    const OnePass pass = measure(builder);
    const int64_t firstPattern = (3 + 3 + 5 + 5) * framesPerTick;
    const int64_t secondPattern = (5 + 5 * 3 + 5 + 5) * 735;
    EXPECT_EQ(pass.frames, firstPattern + secondPattern);
    EXPECT_EQ(pass.rows, 8);
}

TEST(OnePass, StopsAtTheCapWhenTheSongDoesNotReturnBeforeIt)
{
    const OnePass pass = measure(testing::shortSong(), 10000);
    EXPECT_TRUE(pass.capped);
    EXPECT_EQ(pass.frames, 10000);
    EXPECT_EQ(pass.returnOrder, -1);
    EXPECT_EQ(pass.rows, 4);  // ticks of 882 frames start at 0, 2646, 5292, 7938: four rows of 3 ticks
}

TEST(OnePass, StartsFromTheBeginningWhateverThePositionBefore)
{
    test::OwnedModule module = testing::shortSong().module();
    module->tickCallback = &seq::sequencerTick;
    const OnePass first = measureOnePass(*module);
    const OnePass again = measureOnePass(*module);
    EXPECT_EQ(first.frames, testing::shortSongFrames);
    EXPECT_EQ(again.frames, first.frames);
}

}  // namespace
}  // namespace qz5m::tools

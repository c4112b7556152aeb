#include <gtest/gtest.h>

#include "sequencer/effects.h"
#include "tests/sequencer/song_player.h"

namespace qz5m::test {
namespace {

constexpr uint8_t effectKeyOff = static_cast<uint8_t>(seq::Effect::keyOff);
constexpr uint8_t effectSetEnvelopePosition = static_cast<uint8_t>(seq::Effect::setEnvelopePosition);

InstrumentSpec withVolumeEnvelope(std::vector<song::EnvelopePoint> points, uint8_t flags)
{
    InstrumentSpec instrument = plainInstrument();
    instrument.volumeEnvelope = std::move(points);
    instrument.volumeFlags = flags;
    return instrument;
}

constexpr uint8_t on = song::envelopeOn;
constexpr uint8_t sustain = song::envelopeOn | song::envelopeSustain;
constexpr uint8_t loop = song::envelopeOn | song::envelopeLoop;

TEST(Envelope, FallsFrom64To0OverTenTicksThenIsDone)
{
    SongPlayer player(XmBuilder()
                          .speed(12)
                          .pattern(4, {{0, 0, cell(middleNote, 1)}})
                          .instrument(withVolumeEnvelope({{0, 64}, {10, 0}}, on)));
    // 16.16 step -419430 per tick, truncated to whole values.
    EXPECT_EQ(player.trace(12, volumeEnvelope), (std::vector<int>{64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0}));
    EXPECT_EQ(player.channel().volumeEnvelopeStep, -419430);
    EXPECT_EQ(player.channel().volumeEnvelopeDone, 1);
}

TEST(Envelope, SustainHoldsUntilKeyOffThenContinuesAndFadeoutStarts)
{
    InstrumentSpec instrument = withVolumeEnvelope({{0, 64}, {4, 32}, {8, 0}}, sustain);
    instrument.volumeSustain = 1;
    instrument.fadeout = 100;  // 200 per tick once loaded
    SongPlayer player(XmBuilder()
                          .speed(4)
                          .pattern(8, {{0, 0, cell(middleNote, 1)}, {2, 0, cell(0, 0, 0, effectKeyOff)}})
                          .instrument(instrument));
    EXPECT_EQ(player.trace(14, volumeEnvelope),
              (std::vector<int>{64, 56, 48, 40,   // towards the sustain point
                                32, 32, 32, 32,   // held
                                32, 24, 16, 8, 0, 0}));  // released on row 2
    EXPECT_EQ(player.channel().fadeoutVolume, 65536 - 6 * 200);
}

TEST(Envelope, LoopReturnsToItsStartEachTimeItsEndIsReached)
{
    InstrumentSpec instrument = withVolumeEnvelope({{0, 0}, {2, 20}, {4, 40}, {6, 60}}, loop);
    instrument.volumeLoopStart = 1;
    instrument.volumeLoopEnd = 3;
    SongPlayer player(XmBuilder().speed(16).pattern(4, {{0, 0, cell(middleNote, 1)}}).instrument(instrument));
    EXPECT_EQ(player.trace(14, volumeEnvelope),
              (std::vector<int>{0, 10, 20, 30, 40, 50, 20, 30, 40, 50, 20, 30, 40, 50}));
}

TEST(Envelope, KeyOffWithoutEnvelopeSilencesOnTheRowTick)
{
    for (const uint8_t note : {song::keyOffNote, uint8_t{97}}) {
        SongPlayer player(XmBuilder()
                              .speed(2)
                              .pattern(4, {{0, 0, cell(middleNote, 1)}, {1, 0, cell(note)}})
                              .instrument(plainInstrument()));
        EXPECT_EQ(player.trace(3, volumeEnvelope), (std::vector<int>{64, 64, 0})) << int(note);
        EXPECT_EQ(player.voice().volume, 0);
        EXPECT_EQ(player.channel().keyOff, 1);
    }
}

TEST(Envelope, SetPositionJumpsIntoTheVolumeEnvelope)
{
    const struct {
        uint8_t position;
        std::vector<int> values;  // from the row with effect 21 on
        int done;
    } cases[] = {
        {5, {32, 25, 19, 12, 6, 0, 0}, 1},  // halfway along (0,64)-(10,0)
        {0, {64, 57, 51, 44, 38, 32, 25}, 0},
        {20, {0, 0, 0, 0, 0, 0, 0}, 1},  // beyond the last point
    };
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder()
                              .speed(3)
                              .pattern(4, {{0, 0, cell(middleNote, 1)},
                                           {1, 0, cell(0, 0, 0, effectSetEnvelopePosition, c.position)}})
                              .instrument(withVolumeEnvelope({{0, 64}, {10, 0}}, on)));
        player.play(3);
        EXPECT_EQ(player.trace(7, volumeEnvelope), c.values) << int(c.position);
        EXPECT_EQ(player.channel().volumeEnvelopeDone, c.done) << int(c.position);
    }
}

TEST(Envelope, SetPositionExactlyOntoAPointStartsFromThatPoint)
{
    // The note's row jumps to tick 4, which is point 1 of (0,64) (4,32)
    // (8,0): with the sustain there and the key held the value stays; without
    // it the fall toward point 2 begins on the next tick, as it would had
    // the envelope reached the point by itself.
    const struct {
        uint8_t flags;
        std::vector<int> values;
    } cases[] = {
        {sustain, {32, 32, 32, 32, 32, 32, 32, 32}},
        {on, {32, 32, 24, 16, 8, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        InstrumentSpec instrument = withVolumeEnvelope({{0, 64}, {4, 32}, {8, 0}}, c.flags);
        instrument.volumeSustain = 1;
        SongPlayer player(XmBuilder()
                              .speed(8)
                              .pattern(4, {{0, 0, cell(middleNote, 1, 0, effectSetEnvelopePosition, 4)}})
                              .instrument(instrument));
        EXPECT_EQ(player.trace(8, volumeEnvelope), c.values) << "flags " << int(c.flags);
        EXPECT_EQ(player.channel().keyOff, 0);
    }
}

TEST(Envelope, PanningEnvelopeMovesTheVoicePanning)
{
    InstrumentSpec instrument = plainInstrument();
    instrument.panningEnvelope = {{0, 32}, {4, 64}};
    instrument.panningFlags = on;
    SongPlayer player(XmBuilder().speed(8).pattern(4, {{0, 0, cell(middleNote, 1)}}).instrument(instrument));
    // Centre panning swings by 4 per envelope step above 32.
    EXPECT_EQ(player.trace(6, [](SongPlayer& p) { return p.voice().panning; }),
              (std::vector<int>{128, 160, 192, 224, 255, 255}));
}

// Point counts, loop and sustain indices beyond the points in use come from
// broken songs; they must neither read outside the points nor stall.
// The 16.16 step comes from heights scaled in 32 bits: heights above 32,767
// (only a damaged song has them) wrap before the division.
TEST(Envelope, StepIsTheThirtyTwoBitRiseOverTheTicks)
{
    const struct {
        uint16_t x0, y0, x1, y1;
        int32_t step;
    } cases[] = {
        {0, 64, 10, 0, -419430},
        {0, 0, 2, 40000, -836763648},  // 40000 * 65536 wraps to -1673527296
        {0, 65535, 1, 0, 65536},       // 0 less 65535 * 65536, which wraps to -65536
        {0, 0, 3, 32768, -715827882},  // INT32_MIN / 3, truncated
        {1, 0, 0, 32768, INT32_MIN},   // INT32_MIN over -1 ticks wraps too
    };
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder()
                              .speed(6)
                              .pattern(4, {{0, 0, cell(middleNote, 1)}})
                              .instrument(withVolumeEnvelope({{c.x0, c.y0}, {c.x1, c.y1}}, on)));
        player.play(3);
        EXPECT_EQ(player.channel().volumeEnvelopeStep, c.step) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST(Envelope, IndicesBeyondThePointsInUseStayInside)
{
    const struct {
        const char* what;
        uint8_t count, flags, sustainPoint, loopStart, loopEnd;
        int last, done;
    } cases[] = {
        {"point count above the file's 12", 200, on, 0, 0, 0, 0, 0},
        {"loop starting past the points", 2, loop, 0, 40, 1, 0, 1},
        {"sustain past the points", 2, sustain, 90, 0, 0, 0, 1},
        {"loop end past the points", 2, loop, 0, 0, 250, 0, 1},
    };
    for (const auto& c : cases) {
        InstrumentSpec instrument = withVolumeEnvelope({{0, 64}, {10, 0}}, c.flags);
        instrument.volumePointCount = c.count;
        instrument.volumeSustain = c.sustainPoint;
        instrument.volumeLoopStart = c.loopStart;
        instrument.volumeLoopEnd = c.loopEnd;
        SongPlayer player(XmBuilder()
                              .speed(30)
                              .pattern(4, {{0, 0, cell(middleNote, 1)}, {1, 0, cell(0, 0, 0, effectSetEnvelopePosition, 200)}})
                              .instrument(instrument));
        player.play(30);
        EXPECT_EQ(player.channel().volumeEnvelopeValue, c.last) << c.what;
        EXPECT_EQ(player.channel().volumeEnvelopeDone, c.done) << c.what;
        player.play(30);  // the set-position effect with the same indices
    }
}

}  // namespace
}  // namespace qz5m::test

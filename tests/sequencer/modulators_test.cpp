#include <gtest/gtest.h>

#include "sequencer/effects.h"
#include "sequencer/modulators.h"
#include "tests/sequencer/song_player.h"

namespace qz5m::test {
namespace {

constexpr uint8_t effectVibrato = static_cast<uint8_t>(seq::Effect::vibrato);
constexpr uint8_t effectTremolo = static_cast<uint8_t>(seq::Effect::tremolo);
constexpr uint8_t effectExtended = static_cast<uint8_t>(seq::Effect::extended);
constexpr uint8_t effectTremor = static_cast<uint8_t>(seq::Effect::tremor);
constexpr uint8_t effectSetVolume = static_cast<uint8_t>(seq::Effect::setVolume);

TEST(Waveform, SineRampAndSquare)
{
    const int sine[] = {0, 25, 49, 74, 97, 120, 142, 162, 181, 197, 212, 225, 236, 244, 251, 254, 255};
    for (int p = 0; p <= 16; ++p) {
        EXPECT_EQ(seq::waveformValue(seq::Waveform::sine, p), sine[p]) << p;
        EXPECT_EQ(seq::waveformValue(seq::Waveform::sine, -p), sine[p]) << -p;
    }
    const struct {
        int phase, value;
    } ramp[] = {{0, 0}, {1, 8}, {31, 248}, {-1, 7}, {-16, 127}, {-32, 255}};
    for (const auto& r : ramp)
        EXPECT_EQ(seq::waveformValue(seq::Waveform::ramp, r.phase), r.value) << r.phase;
    EXPECT_EQ(seq::waveformValue(seq::Waveform::square, -5), 255);
    EXPECT_EQ(seq::waveformValue(seq::Waveform::square, 20), 255);
}

TEST(Vibrato, SquareDepth15SwingsBy116AndFlipsWithThePhase)
{
    // Row 0 picks the square (E42); row 1 vibrates with speed 8, depth 15.
    SongPlayer player(XmBuilder()
                          .speed(6)
                          .pattern(4, {{0, 0, cell(middleNote, 1, 0, effectExtended, 0x42)},
                                       {1, 0, cell(0, 0, 0, effectVibrato, 0x8F)}})
                          .instrument(plainInstrument()));
    player.play(6);
    // Phase 0 on the row tick (no advance), then 0, 8, 16, 24, -32 on the
    // later ticks: ((255 x 15) >> 5) = 119 with the two low bits cleared.
    EXPECT_EQ(player.trace(6, channelPeriodDelta), (std::vector<int>{-116, -116, -116, -116, -116, 116}));
}

TEST(Vibrato, VolumeColumnVibratesAtThePhaseBeforeItAdvances)
{
    // Row 0 sets the column's vibrato speed 8; row 1's 0xBF vibrates with
    // depth 15 on its later ticks, each at the phase the tick before left:
    // sine at 0, 8, 16, 24 is 0, 181, 255, 181, times 15 >> 5, low bits
    // cleared. The row tick only sets the depth.
    SongPlayer player(XmBuilder()
                          .speed(5)
                          .pattern(4, {{0, 0, cell(middleNote, 1, 0xA8)}, {1, 0, cell(0, 0, 0xBF)}})
                          .instrument(plainInstrument()));
    player.play(5);
    EXPECT_EQ(player.trace(5, channelPeriodDelta), (std::vector<int>{0, 0, -84, -116, -84}));
    EXPECT_EQ(player.channel().vibratoPosition, -32) << "advanced on each of the four later ticks";
}

TEST(Vibrato, SinePhaseZeroIsSilentAndMinus16IsFullDepth)
{
    seq::Channel channel{};
    channel.vibratoDepth = 8;
    seq::vibrato(channel);
    EXPECT_EQ(channel.periodDelta, 0);
    EXPECT_EQ(channel.changeFlags, seq::changeFrequency);
    channel.vibratoPosition = -16;
    seq::vibrato(channel);
    EXPECT_EQ(channel.periodDelta, ((255 * 8) >> 5) & ~3);
}

TEST(Tremolo, KeepsTheEffectiveVolumeWithin0To64)
{
    const struct {
        int volume;
        int8_t phase;
        int delta;
    } cases[] = {
        {60, 0, 4},     // d = (255 x 15) >> 6 = 59, limited to 64 - 60
        {60, -1, -59},
        {30, -1, -30},  // limited to the volume
        {127, 0, -63},  // an effect-12 volume is brought down to 64
    };
    for (const auto& c : cases) {
        seq::Channel channel{};
        channel.waveControl = 0x20;  // square
        channel.tremoloDepth = 15;
        channel.tremoloSpeed = 4;
        channel.volume = c.volume;
        channel.tremoloPosition = c.phase;
        seq::tremolo(channel);
        EXPECT_EQ(channel.volumeDelta, c.delta) << c.volume << " at " << int(c.phase);
        EXPECT_EQ(channel.tremoloPosition, c.phase + 4);
        EXPECT_EQ(channel.changeFlags, seq::changeVolume);
    }
}

TEST(Tremolo, EndingHandsTheLastOffsetToTheVolume)
{
    // Square tremolo depth 15 at volume 60: +4 on the later ticks of row 1;
    // row 2 has no tremolo and keeps 64.
    SongPlayer player(XmBuilder()
                          .speed(3)
                          .pattern(4, {{0, 0, cell(middleNote, 1, 0x4C, effectExtended, 0x72)},
                                       {1, 0, cell(0, 0, 0, effectTremolo, 0x1F)}})
                          .instrument(plainInstrument()));
    EXPECT_EQ(player.trace(7, channelVolume), (std::vector<int>{60, 60, 60, 60, 60, 60, 64}));
}

TEST(Tremor, On3Off2RepeatsAcrossRows)
{
    // 0x21: three ticks audible, two silent; the row tick steps too.
    SongPlayer player(XmBuilder()
                          .speed(4)
                          .pattern(4, {{0, 0, cell(middleNote, 1, 0x40, effectTremor, 0x21)},
                                       {1, 0, cell(0, 0, 0, effectTremor, 0)},
                                       {2, 0, cell(0, 0, 0, effectTremor, 0)}})
                          .instrument(plainInstrument()));
    EXPECT_EQ(player.trace(12, channelVolumeDelta),
              (std::vector<int>{0, 0, 0, -48, -48, 0, 0, 0, -48, -48, 0, 0}));
}

TEST(Tremor, NeverSetTimesSilenceEveryTick)
{
    seq::Channel channel{};
    channel.volume = 50;
    for (int i = 0; i < 3; ++i) {
        channel.volumeDelta = 0;
        seq::tremor(channel);
        EXPECT_EQ(channel.volumeDelta, -50);
    }
}

TEST(AutoVibrato, WaveformsByType)
{
    // Depth 64 makes periodDelta the waveform value; rate 64 samples the
    // phases 0, 64, 128, 192, 0.
    const struct {
        uint8_t type, depth;
        std::vector<int> deltas;
    } cases[] = {
        {0, 64, {0, 63, 0, -63, 0}},      // sine, truncated
        {0, 1, {0, 0, 0, -1, 0}},         // negative offsets shift toward minus infinity
        {1, 64, {64, 64, -64, -64, 64}},  // square
        {2, 64, {0, -32, 64, 32, 0}},     // ramp down
        {3, 64, {0, 32, 64, -32, 0}},     // ramp up
        {4, 64, {0, 0, 0, 0, 0}},         // undefined types add nothing
        {255, 64, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        InstrumentSpec instrument = plainInstrument();
        instrument.vibratoType = c.type;
        instrument.vibratoDepth = c.depth;
        instrument.vibratoRate = 64;
        SongPlayer player(XmBuilder().speed(8).pattern(4, {{0, 0, cell(middleNote, 1)}}).instrument(instrument));
        EXPECT_EQ(player.trace(5, channelPeriodDelta), c.deltas) << "type " << int(c.type) << " depth " << int(c.depth);
    }
}

TEST(AutoVibrato, SweepGrowsInQuartersOverFourTicks)
{
    InstrumentSpec instrument = plainInstrument();
    instrument.vibratoType = 1;  // square at phase 0: +64, scaled by depth 8 to 8
    instrument.vibratoDepth = 8;
    instrument.vibratoSweep = 4;
    SongPlayer player(XmBuilder().speed(8).pattern(4, {{0, 0, cell(middleNote, 1)}}).instrument(instrument));
    EXPECT_EQ(player.trace(6, channelPeriodDelta), (std::vector<int>{0, 2, 4, 6, 8, 8}));
    EXPECT_EQ(player.channel().autoVibratoSweepCount, 4);
}

TEST(TonePortamento, StepsTowardTheTargetAndStopsOnIt)
{
    const struct {
        int period, target, speed;
        int result;
    } cases[] = {
        {1000, 1100, 10, 1040}, {1090, 1100, 10, 1100}, {1000, 900, 10, 960},
        {910, 900, 10, 900},    {1000, 1000, 10, 1000}, {1000, 1100, 0, 1000},  // speed 0 still refreshes
    };
    for (const auto& c : cases) {
        seq::Channel channel{};
        channel.period = c.period;
        channel.portaTarget = c.target;
        channel.portaSpeed = static_cast<uint8_t>(c.speed);
        seq::tonePortamento(channel);
        EXPECT_EQ(channel.period, c.result) << c.period << " -> " << c.target;
        EXPECT_EQ(channel.changeFlags, seq::changeFrequency);
    }
}

}  // namespace
}  // namespace qz5m::test

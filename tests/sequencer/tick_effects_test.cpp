/*
 * Checks effects that act on the later ticks of a row, the ticks after the row tick. The effects
 * covered are arpeggio, portamentos, volume, panning and global volume slides, retrigger, note
 * cut, note delay and tone portamento. Most tests use playEffectRow, play past row 0's ticks, then
 * trace one channel or module field per tick of row 1. The traces show where row ticks and later
 * ticks differ and which clamps each slide keeps.
 */
#include <gtest/gtest.h>

#include "sequencer/effects.h"
#include "tests/sequencer/song_player.h"

namespace qz5m::test {
namespace {

using seq::Effect;
// Cells hold an effect as its raw byte, so the enum is cast for cell().
constexpr uint8_t fx(Effect effect) { return static_cast<uint8_t>(effect); }

// One channel: row 0 starts the plain note (volume and panning set through
// the sample), row 1 holds the effect under test.
SongPlayer playEffectRow(int speed, song::NoteCell effectCell, SampleSpec sample = plainSample(), bool linear = true)
{
    // linear chooses the period scale: true for linear frequencies, false for Amiga periods, which
    // the arpeggio test compares.
    return SongPlayer(XmBuilder()
                          .speed(speed)
                          .linearFrequencies(linear)
                          .pattern(4, {{0, 0, cell(middleNote, 1)}, {1, 0, effectCell}})
                          .instrument(InstrumentSpec::withSample(sample)));
}

TEST(Arpeggio, Param37RaisesByThreeAndSevenSemitones)
{
    // Row tick: base note; ticks 1..5: +3, +7, +0, +3, +7 semitones.
    const struct {
        bool linear;
        std::vector<int> deltas;
    } cases[] = {
        {true, {0, 192, 448, 0, 192, 448}},
        {false, {0, 1439 - 1712, 1142 - 1712, 0, 1439 - 1712, 1142 - 1712}},
    };
    // With linear periods a semitone is 64, so +3 is 192 and +7 is 448. With Amiga periods the
    // deltas are the raised notes' periods, 1439 and 1142, minus the base 1712.
    for (const auto& c : cases) {
        SongPlayer player = playEffectRow(6, cell(middleNote, 1, 0, fx(Effect::arpeggio), 0x37), plainSample(), c.linear);
        // Skips row 0's six ticks, so the trace covers row 1 only.
        player.play(6);
        EXPECT_EQ(player.trace(6, channelPeriodDelta), c.deltas) << "linear " << c.linear;
    }
}

TEST(Portamento, UpStopsAt56AndDownHasNoCeiling)
{
    // Amiga note 96 has period 113.
    SongPlayer up(XmBuilder()
                      .speed(4)
                      .linearFrequencies(false)
                      .pattern(4, {{0, 0, cell(96, 1, 0, fx(Effect::portaUp), 0x20)}, {1, 0, cell(0, 0, 0, fx(Effect::portaUp), 0)}})
                      .instrument(plainInstrument()));
    // 0x20 x 4 = 128 per later tick would take 113 below 56, so the period stops at 56. Row 1's
    // param 0 reuses that speed and holds at 56.
    EXPECT_EQ(up.trace(6, channelPeriod), (std::vector<int>{113, 56, 56, 56, 56, 56}));

    SongPlayer down = playEffectRow(4, cell(0, 0, 0, fx(Effect::portaDown), 0x20));
    down.play(4);
    // Portamento down adds 128 on each later tick of row 1, starting from 4608, with no upper
    // limit.
    EXPECT_EQ(down.trace(4, channelPeriod), (std::vector<int>{4608, 4736, 4864, 4992}));
}

TEST(VolumeSlide, HighNibbleWinsAndLimitsHold)
{
    const struct {
        uint8_t effect, param, volumeColumn;
        std::vector<int> volumes;  // ticks of row 1
    } cases[] = {
        {fx(Effect::volumeSlide), 0x43, 0x30, {32, 36, 40, 44}},           // up by 4, the 3 ignored
        {fx(Effect::volumeSlide), 0x03, 0x18, {8, 5, 2, 0}},               // down by 3, floor 0
        {fx(Effect::volumeSlide), 0xF0, 0x40, {48, 63, 64, 64}},           // cap 64
        {fx(Effect::tonePortaVolumeSlide), 0x20, 0x30, {32, 34, 36, 38}},
        {fx(Effect::vibratoVolumeSlide), 0x02, 0x30, {32, 30, 28, 26}},
    };
    for (const auto& c : cases) {
        // The volume column sets the starting value on row 1's row tick: 0x30 gives 32, 0x18 gives
        // 8 and 0x40 gives 48. The slide then acts only on later ticks.
        SongPlayer player = playEffectRow(4, cell(0, 0, c.volumeColumn, c.effect, c.param));
        player.play(4);
        EXPECT_EQ(player.trace(4, channelVolume), c.volumes) << int(c.effect) << std::hex << " " << int(c.param);
    }
}

TEST(PanningSlide, EffectClampsButTheVolumeColumnDoesNot)
{
    SampleSpec right = plainSample();
    // Starting at 250 puts the 255 clamp within reach of one slide step.
    right.panning = 250;
    const struct {
        uint8_t volumeColumn, effect, param;
        std::vector<int> panning;  // ticks of row 1
    } cases[] = {
        {0, fx(Effect::panningSlide), 0xF0, {250, 255, 255, 255}},
        {0, fx(Effect::panningSlide), 0x0F, {250, 235, 220, 205}},
        {0xE5, 0, 0, {255, 260, 265, 270}},  // row tick and later ticks
        {0xD5, 0, 0, {245, 240, 235, 230}},
    };
    for (const auto& c : cases) {
        SongPlayer player = playEffectRow(4, cell(0, 0, c.volumeColumn, c.effect, c.param), right);
        player.play(4);
        // The effect slides by 15 per later tick and stops at 255. The column moves by 5 on the
        // row tick too, and goes past 255.
        EXPECT_EQ(player.trace(4, channelPanning), c.panning) << std::hex << int(c.volumeColumn) << " " << int(c.param);
        // Whatever the channel holds, the voice's panning stays at or below 255.
        EXPECT_LE(player.voice().panning, 255);
    }
}

TEST(GlobalVolumeSlide, ReachesVoicesAtTheirNextVolumeRefresh)
{
    SongPlayer player(XmBuilder()
                          .speed(3)
                          .pattern(4, {{0, 0, cell(middleNote, 1, 0, fx(Effect::globalVolumeSlide), 0x08)}})
                          .instrument(plainInstrument()));
    // 64 - 8 per later tick; nothing else refreshes the volume, so the voice
    // keeps full volume until the next row tick.
    std::vector<int> voiceVolumes;
    // Row 0's row tick keeps 64; each of its two later ticks takes away 8.
    EXPECT_EQ(player.trace(4,
                           [&voiceVolumes](SongPlayer& p) {
                               voiceVolumes.push_back(p.voice().volume);
                               return p.module().globalVolume;
                           }),
              (std::vector<int>{64, 56, 48, 48}));
    // On row 1's row tick the voice shows 95, which is 127 x 48 / 64 with the fraction dropped.
    EXPECT_EQ(voiceVolumes, (std::vector<int>{127, 127, 127, 95}));
}

TEST(GlobalVolumeSlide, StopsAtZeroAndAt64)
{
    // Row 0 sets the global volume, row 1 slides it on its later ticks.
    const struct {
        uint8_t start, slide;
        std::vector<int> globalVolumes;  // ticks of row 1
    } cases[] = {
        {0x14, 0x0F, {20, 5, 0, 0}},     // down by 15: never below 0
        {0x0F, 0x0F, {15, 0, 0, 0}},     // exactly onto 0
        {0x3C, 0xF0, {60, 64, 64, 64}},  // up by 15: never above 64
    };
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder()
                              .speed(4)
                              .pattern(4, {{0, 0, cell(middleNote, 1, 0, fx(Effect::setGlobalVolume), c.start)},
                                           {1, 0, cell(0, 0, 0, fx(Effect::globalVolumeSlide), c.slide)}})
                              .instrument(plainInstrument()));
        // These four ticks finish row 0, so the trace starts at row 1's row tick, with row 0's
        // setting still in place.
        player.play(4);
        EXPECT_EQ(player.trace(4, [](SongPlayer& p) { return p.module().globalVolume; }), c.globalVolumes)
            << std::hex << int(c.start) << " " << int(c.slide);
    }
}

TEST(Retrigger, VolumeActionsEveryIntervalTicks)
{
    const struct {
        const char* what;
        uint8_t effect, param;
        std::vector<int> volumes;   // ticks 0..7 of row 1, from volume 48
        // 1 on ticks where the channel's change flags carry changeTrigger.
        std::vector<int> triggers;
    } cases[] = {
        {"R63: two thirds every 3 ticks", fx(Effect::retrigger), 0x63,
         {48, 48, 48, 32, 32, 32, 21, 21}, {0, 0, 0, 1, 0, 0, 1, 0}},
        {"R83: volume unchanged", fx(Effect::retrigger), 0x83,
         {48, 48, 48, 48, 48, 48, 48, 48}, {0, 0, 0, 1, 0, 0, 1, 0}},
        {"RF4: doubles, capped", fx(Effect::retrigger), 0xF4,
         {48, 48, 48, 48, 64, 64, 64, 64}, {0, 0, 0, 0, 1, 0, 0, 0}},
        {"R52: minus 16", fx(Effect::retrigger), 0x52,
         {48, 48, 32, 32, 16, 16, 0, 0}, {0, 0, 1, 0, 1, 0, 1, 0}},
        {"E91: every later tick", fx(Effect::extended), 0x91,
         {48, 48, 48, 48, 48, 48, 48, 48}, {0, 1, 1, 1, 1, 1, 1, 1}},
        {"E90: never", fx(Effect::extended), 0x90,
         {48, 48, 48, 48, 48, 48, 48, 48}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // The param's low nibble is the interval, counted from the row tick: 3 fires on ticks 3 and 6,
    // and 2 fires on 2, 4 and 6. The high nibble picks the volume change: 32 x 2 / 3 drops to 21,
    // and 48 doubled is capped at 64.
    for (const auto& c : cases) {
        // Column 0x40 starts row 1 at volume 48.
        SongPlayer player = playEffectRow(8, cell(0, 0, 0x40, c.effect, c.param));
        player.play(8);
        std::vector<int> triggers;
        EXPECT_EQ(player.trace(8,
                               [&triggers](SongPlayer& p) {
                                   triggers.push_back(triggered(p));
                                   return p.channel().volume;
                               }),
                  c.volumes)
            << c.what;
        EXPECT_EQ(triggers, c.triggers) << c.what;
    }
}

TEST(NoteCut, AtTickYOnlyIfTheRowGetsThere)
{
    const struct {
        uint8_t param;
        std::vector<int> volumes;
    } cases[] = {
        {0xC2, {64, 64, 0, 0}},
        {0xC0, {64, 64, 64, 64}},  // no later tick is tick 0
        {0xC9, {64, 64, 64, 64}},  // beyond speed 4
    };
    for (const auto& c : cases) {
        SongPlayer player = playEffectRow(4, cell(0, 0, 0, fx(Effect::extended), c.param));
        player.play(4);
        // The volume holds 64 until the cut tick, then stays 0 for the rest of the row.
        EXPECT_EQ(player.trace(4, channelVolume), c.volumes) << std::hex << int(c.param);
    }
}

TEST(NoteDelay, StartsTheNoteAtTickYWithAFullReset)
{
    // Row 1 delays a new note (no instrument number) by 2 ticks with a
    // volume-column 0x20; before then the old note goes on untouched.
    SampleSpec sample = plainSample();
    // The sample volume, 50, differs from the 33 set below, so the delayed reset can be seen.
    sample.volume = 50;
    SongPlayer player = playEffectRow(4, cell(middleNote + 12, 0, 0x20, fx(Effect::extended), 0xD2), sample);
    player.play(4);
    player.channel().volume = 33;  // as a slide might have left it
    std::vector<int> triggers;
    const std::vector<int> volumes = player.trace(4, [&triggers](SongPlayer& p) {
        triggers.push_back(triggered(p));
        return p.channel().volume;
    });
    EXPECT_EQ(volumes, (std::vector<int>{33, 33, 16, 16}));  // reset to 50, then the column's 16
    // The trigger fires only on tick 2, the delay's tick.
    EXPECT_EQ(triggers, (std::vector<int>{0, 0, 1, 0}));
    // An octave up from the cell's note: 4608 - 12 x 64 = 3840.
    EXPECT_EQ(player.channel().period, 3840);
    // Slot 0 is still sounding, so the delayed note takes slot 32.
    EXPECT_EQ(player.channel().voice, &player.voiceSlot(32));
}

TEST(NoteDelay, BeyondTheRowNeverStartsTheNote)
{
    // D0 names the row tick and D7 a tick past speed 4; neither is a later tick of the row.
    for (const uint8_t param : {uint8_t{0xD0}, uint8_t{0xD7}}) {
        SongPlayer player = playEffectRow(4, cell(middleNote + 12, 1, 0, fx(Effect::extended), param));
        player.play(4);
        EXPECT_EQ(player.trace(4, triggered), (std::vector<int>{0, 0, 0, 0})) << std::hex << int(param);
        EXPECT_EQ(player.channel().period, 4608);  // taken back on the row tick
        // The first note keeps playing in slot 0.
        EXPECT_EQ(player.channel().voice, &player.voiceSlot(0));
    }
}

TEST(TonePortamentoEffect, GlidesToTheCellNoteAndRemembersItsSpeed)
{
    SongPlayer player(XmBuilder()
                          .speed(3)
                          .pattern(4, {{0, 0, cell(middleNote, 1)},
                                       {1, 0, cell(middleNote + 1, 0, 0, fx(Effect::tonePorta), 0x05)},
                                       {2, 0, cell(0, 0, 0, fx(Effect::tonePorta), 0)}})
                          .instrument(plainInstrument()));
    // 0x05 x 4 = 20 per later tick, and row 2's param 0 reuses it. 4544 is one 64-unit semitone
    // below 4608, so the last step is only 4.
    player.play(3);
    // 20 per later tick toward 4544, landing exactly on it; row ticks rest.
    EXPECT_EQ(player.trace(6, channelPeriod), (std::vector<int>{4608, 4588, 4568, 4568, 4548, 4544}));
}

}  // namespace
}  // namespace qz5m::test

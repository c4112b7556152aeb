/*
 * Checks how the sequencer turns notes into periods. amigaPeriod is tested directly with finetune.
 * A whole song's note is tested in linear and Amiga modes after the sample's relative note and
 * finetune are applied. Then comes what resetChannel restores from a sample, what it clears and
 * what it keeps. Most cases run in tables, with the inputs printed on failure.
 */
#include <gtest/gtest.h>

#include "sequencer/pitch.h"
#include "tests/sequencer/song_player.h"

namespace qz5m::test {
namespace {

// Note 48 with no finetune is 1712 and notes 95 and 96 are 113 and 107. Finetune -128 gives note
// 47's period.
TEST(AmigaPeriod, ReferenceValues)
{
    const struct {
        int note, finetune, period;
    } cases[] = {
        {48, 0, 1712},    {48, 127, 1616},  // a finetune step moves 127/128 of the way to the next note
        {48, -1, 1712},                     // the shift truncates to 0
        {48, -128, 1813},                   // a whole semitone down
        {0, 0, 27392},    {0, -128, 28930}, // note 0 extrapolates above its own period
        {95, 0, 113},     {96, 0, 107},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seq::amigaPeriod(c.note, c.finetune), c.period) << "note " << c.note << " finetune " << c.finetune;
}

TEST(NotePeriod, BothFrequencyModesWithRelativeNoteAndFinetune)
{
    const struct {
        bool linear;
        uint8_t note;
        int8_t relativeNote, finetune;
        // realNote is note - 1 + relativeNote, kept in 8 bits, so 1 - 12 - 1 wraps to 244. The
        // linear cases fit 7680 - realNote * 64 - finetune / 2, for example 7680 - 3072 - 63 =
        // 4545.
        int realNote, period;
    } cases[] = {
        {true, 49, 0, 0, 48, 4608},
        {true, 49, 0, -1, 48, 4608},   // -1 / 2 truncates to 0
        {true, 49, 0, -3, 48, 4609},   // -3 / 2 is -1
        {true, 49, 0, 127, 48, 4545},
        {true, 61, -12, 0, 48, 4608},
        {true, 1, -12, 0, 244, -7936}, // below the bottom wraps in 8 bits
        {false, 49, 0, 0, 48, 1712},
        {false, 49, 0, 127, 48, 1616},
        {false, 37, 12, 0, 48, 1712},
    };
    for (const auto& c : cases) {
        SampleSpec sample = plainSample();
        sample.relativeNote = c.relativeNote;
        sample.finetune = c.finetune;
        SongPlayer player(XmBuilder()
                              .linearFrequencies(c.linear)
                              .pattern(4, {{0, 0, cell(c.note, 1)}})
                              .instrument(InstrumentSpec::withSample(sample)));
        // One tick is row 0's row tick, which triggers the note. period equal to notePeriod shows
        // no slide has moved it yet.
        player.play(1);
        SCOPED_TRACE(testing::Message() << "note " << int(c.note) << " linear " << c.linear);
        EXPECT_EQ(player.channel().realNote, c.realNote);
        EXPECT_EQ(player.channel().notePeriod, c.period);
        EXPECT_EQ(player.channel().period, c.period);
    }
}

// The sample sets volume and panning. Envelope values restart at 64 and 32 and fadeout at 65536.
// Envelope progress, key-off, auto-vibrato and tremor counters are cleared.
TEST(ResetChannel, RestoresSampleDefaultsAndKeepsPeriodNotesAndMemories)
{
    song::Sample sample{};
    sample.volume = 40;
    sample.panning = 200;
    seq::Channel channel{};
    channel.period = 1234;
    channel.notePeriod = 1234;
    channel.portaUpMemory = 7;
    channel.volumeEnvelopeFixed = 99;
    channel.volumeEnvelopePoint = 3;
    channel.volumeEnvelopeDone = 1;
    channel.panningEnvelopeTick = 12;
    channel.keyOff = 1;
    channel.fadeoutVolume = 5;
    channel.autoVibratoPosition = 77;
    channel.tremorCounter = 2;
    channel.changeFlags = seq::changeTrigger;

    seq::resetChannel(channel, sample);

    EXPECT_EQ(channel.volume, 40);
    EXPECT_EQ(channel.panning, 200);
    EXPECT_EQ(channel.volumeEnvelopeValue, 64);
    EXPECT_EQ(channel.panningEnvelopeValue, 32);
    EXPECT_EQ(channel.volumeEnvelopePoint, 0);
    EXPECT_EQ(channel.volumeEnvelopeDone, 0);
    EXPECT_EQ(channel.panningEnvelopeTick, 0);
    EXPECT_EQ(channel.keyOff, 0);
    EXPECT_EQ(channel.fadeoutVolume, 65536);
    EXPECT_EQ(channel.autoVibratoPosition, 0);
    EXPECT_EQ(channel.tremorCounter, 0);
    // The flags are added to the ones already set, so the earlier changeTrigger remains.
    EXPECT_EQ(channel.changeFlags, seq::changeTrigger | seq::changeVolume | seq::changePanning);
    // Survivors: the first envelope step sets the fixed value.
    EXPECT_EQ(channel.volumeEnvelopeFixed, 99);
    EXPECT_EQ(channel.period, 1234);
    EXPECT_EQ(channel.notePeriod, 1234);
    EXPECT_EQ(channel.portaUpMemory, 7);
}

// A set bit 2 in the low nibble of waveControl keeps the vibrato phase, and the same bit in the
// high nibble keeps the tremolo phase. 0x33 has neither, so both reset to 0.
TEST(ResetChannel, NoRestartBitsKeepTheEffectPhases)
{
    const struct {
        uint8_t waveControl;
        int vibrato, tremolo;
    } cases[] = {
        {0x44, 5, -7},  // both kept
        {0x33, 0, 0},   // both cleared
        {0x04, 5, 0},
        {0x40, 0, -7},
    };
    for (const auto& c : cases) {
        seq::Channel channel{};
        channel.waveControl = c.waveControl;
        channel.vibratoPosition = 5;
        channel.tremoloPosition = -7;
        // The empty sample is enough here, because only the phases are checked.
        seq::resetChannel(channel, song::emptySample);
        EXPECT_EQ(channel.vibratoPosition, c.vibrato) << std::hex << int(c.waveControl);
        EXPECT_EQ(channel.tremoloPosition, c.tremolo) << std::hex << int(c.waveControl);
    }
}

}  // namespace
}  // namespace qz5m::test

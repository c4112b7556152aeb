/*
 * Checks what the sequencer does on a row tick. The tests cover how a cell's note, instrument
 * number and volume column reset the channel, and when a new voice slot is taken. They also cover
 * row effects: sample offset, set volume, global volume, speed and tempo, fine portamentos and set
 * finetune. Each test builds a small song with XmBuilder, wraps it in a SongPlayer, plays a few
 * ticks and compares channel, voice and module fields. Table-driven tests build a fresh player for
 * every case, so no state carries from one case into the next.
 */
#include <gtest/gtest.h>

#include "sequencer/effects.h"
#include "tests/sequencer/song_player.h"

namespace qz5m::test {
namespace {

using seq::Effect;
// Cells hold an effect as its raw byte, so the enum is cast before it goes into cell().
constexpr uint8_t fx(Effect effect) { return static_cast<uint8_t>(effect); }

// Starts from the plain looping sample and changes only the defaults a row might copy into the
// channel, so a test can see which of them were taken.
SampleSpec sampleWith(uint8_t volume, uint8_t panning, int8_t relativeNote = 0)
{
    SampleSpec sample = plainSample();
    sample.volume = volume;
    sample.panning = panning;
    sample.relativeNote = relativeNote;
    return sample;
}

TEST(RowNote, NoteWithInstrumentStartsFromTheSampleDefaults)
{
    // Each case pairs a volume column with the channel volume expected after row 0. With 0 the
    // sample's 40 stays; 0x30 gives 32, 0x10 gives 0 and 0x50 gives 64. The column is therefore
    // read after the instrument's reset and overrides it.
    const struct {
        uint8_t volumeColumn;
        int volume;
    } cases[] = {{0, 40}, {0x30, 32}, {0x10, 0}, {0x50, 64}};  // the column applies after the reset
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder()
                              .pattern(4, {{0, 0, cell(middleNote, 1, c.volumeColumn)}})
                              .instrument(InstrumentSpec::withSample(sampleWith(40, 200))));
        // A single tick is row 0's row tick, so only row processing has run.
        player.play(1);
        SCOPED_TRACE(::testing::Message() << "volume column " << std::hex << int(c.volumeColumn));
        EXPECT_EQ(player.channel().volume, c.volume);
        EXPECT_EQ(player.channel().panning, 200);
        EXPECT_EQ(player.channel().instrumentIndex, 0);
        // noteIndex is zero-based: one below the note number written in the cell.
        EXPECT_EQ(player.channel().noteIndex, middleNote - 1);
        // Compared by pointer: the voice plays the module's own sample object.
        EXPECT_EQ(player.voice().sample, player.module().instruments[0].samples[0]);
        EXPECT_EQ(player.channel().voice, &player.voiceSlot(0));  // an idle voice takes the note itself
    }
}

TEST(RowNote, NoteWithoutAnyInstrumentYetIsSilent)
{
    // The cell carries a note but instrument 0, and no earlier row has chosen an instrument for
    // the channel.
    SongPlayer player(XmBuilder().pattern(4, {{0, 0, cell(middleNote)}}).instrument(plainInstrument()));
    player.play(1);
    EXPECT_EQ(player.channel().volume, 0);
    EXPECT_EQ(player.voice().volume, 0);
    // The pitch is still worked out from the note: 4608 is the period middleNote gets throughout
    // these tests, even though nothing is heard.
    EXPECT_EQ(player.channel().period, 4608);
}

TEST(RowNote, MissingInstrumentOrSamplePlaysTheEmptySample)
{
    InstrumentSpec keymapped = plainInstrument();
    keymapped.keymap[middleNote - 1] = 20;  // no such slot
    const struct {
        const char* what;
        uint8_t instrument;
    } cases[] = {{"instrument past the count", 9}, {"keymap slot 20", 1}};
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder().pattern(4, {{0, 0, cell(middleNote, c.instrument)}}).instrument(keymapped));
        // Two ticks, so both the row tick and one later tick have run on the fallback.
        player.play(2);
        // Both failed lookups land on the shared song::emptySample rather than leaving the voice
        // without a sample.
        EXPECT_EQ(player.voice().sample, &song::emptySample) << c.what;
        EXPECT_EQ(player.channel().volume, 0) << c.what;
    }
}

TEST(RowNote, NotesWithoutMeaningAreIgnored)
{
    // 98..254 cannot come from a file; they must not index past the keymap.
    for (const uint8_t note : {uint8_t{98}, uint8_t{200}, uint8_t{254}}) {
        // At speed 1 every tick is a row tick, so the bogus note on row 1 is read on the second
        // tick.
        SongPlayer player(XmBuilder()
                              .speed(1)
                              .pattern(4, {{0, 0, cell(middleNote, 1)}, {1, 0, cell(note, 1)}})
                              .instrument(plainInstrument()));
        player.play(2);
        // Index, period, key-off flag and voice must all still be the ones the first note set.
        EXPECT_EQ(player.channel().noteIndex, middleNote - 1) << int(note);
        EXPECT_EQ(player.channel().period, 4608) << int(note);
        EXPECT_EQ(player.channel().keyOff, 0) << int(note);
        EXPECT_EQ(player.channel().voice, &player.voiceSlot(0)) << int(note);  // not restarted
    }
}

TEST(RowNote, PortamentoRowKeepsInstrumentNoteAndVoice)
{
    // Instrument 2 transposes by an octave; on the portamento row neither its
    // sample nor the new note is taken, but its number still resets the
    // channel (from instrument 1's sample).
    SongPlayer player(XmBuilder()
                          .speed(2)
                          .pattern(4, {{0, 0, cell(middleNote, 1)},
                                       {1, 0, cell(middleNote + 12, 2, 0, fx(Effect::tonePorta), 0x10)}})
                          .instrument(InstrumentSpec::withSample(sampleWith(40, 128)))
                          .instrument(InstrumentSpec::withSample(sampleWith(20, 128, 12))));
    player.play(1);
    // Lowered by hand, so that a return to 40 shows that instrument 2's number reset the channel
    // from instrument 1's sample (volume 40, not 20).
    player.channel().volume = 10;
    // These are row 0's later tick and then row 1's row tick, so no portamento step has run yet.
    player.play(2);
    const seq::Channel& channel = player.channel();
    EXPECT_EQ(channel.instrumentIndex, 0);
    EXPECT_EQ(channel.noteIndex, middleNote - 1);
    // The target is the cell's note an octave up: 12 semitones of 64 period units below 4608, or
    // 3840. The note itself is not stored.
    EXPECT_EQ(channel.portaTarget, 4608 - 12 * 64);
    EXPECT_EQ(channel.period, 4608);
    EXPECT_EQ(channel.volume, 40);
    EXPECT_EQ(player.channel().voice, &player.voiceSlot(0));
    // In the other tests a new note moves to slot 32 while slot 0 is sounding; that slot is still
    // empty here, so the row started no voice.
    EXPECT_EQ(player.voiceSlot(32).sample, nullptr);
    player.play(1);  // 0x10 x 4 per tick toward the target
    // 0x10 x 4 = 64, one step from 4608 toward 3840.
    EXPECT_EQ(channel.period, 4608 - 64);
}

TEST(RowNote, VolumeColumnToneportamentoChangesPitchWithoutRestart)
{
    SongPlayer player(XmBuilder()
                          .speed(2)
                          .pattern(4, {{0, 0, cell(middleNote, 1)}, {1, 0, cell(middleNote + 12, 0, 0xF1)}})
                          .instrument(plainInstrument()));
    // Three ticks at speed 2: row 0's two ticks and row 1's row tick, before any later tick could
    // slide.
    player.play(3);
    EXPECT_EQ(player.channel().period, 3840);  // set at once by the note
    // The 0xF1 column stores a portamento speed of 16 and keeps slot 0. Unlike the effect-column
    // portamento above, which left the period at 4608, here the note sets the period on the row
    // tick.
    EXPECT_EQ(player.channel().portaSpeed, 16);
    EXPECT_EQ(player.channel().voice, &player.voiceSlot(0));
}

TEST(RowEffects, SampleOffset)
{
    // A 1024-frame sample without loop, so its loop end is its length.
    const struct {
        const char* what;
        uint8_t firstParam, secondParam;
        int instrument;
        int startFrame;  // of the voice playing after the second row
        // True when row 1 started a new voice in slot 32, false when slot 0 carries on.
        bool triggered;
    } cases[] = {
        {"offset inside the sample", 0, 2, 1, 512, true},
        {"zero reuses the memory", 3, 0, 1, 768, true},
        {"at the loop end the old sample rewinds", 0, 4, 1, 0, false},
        {"the empty sample has no frames", 0, 1, 9, 0, false},
    };
    // Each parameter unit is 256 frames, so 2 starts at 512, and 0 reuses the 3 kept from row 0,
    // giving 768. An offset of 4 reaches 1024, the sample's end, so no voice starts and slot 0
    // goes back to frame 0. Instrument 9 maps to the empty sample, which has no frames, so slot 0
    // likewise rewinds and keeps instrument 1's sample.
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder()
                              .speed(1)
                              .pattern(4, {{0, 0, cell(middleNote, 1, 0, fx(Effect::sampleOffset), c.firstParam)},
                                           {1, 0, cell(middleNote, static_cast<uint8_t>(c.instrument), 0,
                                                       fx(Effect::sampleOffset), c.secondParam)}})
                              .instrument(InstrumentSpec::withSample(SampleSpec::sixteenBitFrames(std::vector<int>(1024, 1)))));
        player.play(1);
        player.voiceSlot(0).position = 100;  // the first note has moved on
        player.play(1);
        SCOPED_TRACE(c.what);
        // A triggered row moves the channel to slot 32, because slot 0 is still sounding.
        EXPECT_EQ(player.channel().voice, c.triggered ? &player.voiceSlot(32) : &player.voiceSlot(0));
        EXPECT_EQ(player.voice().position, c.startFrame);
        // The offset is written straight into position; startOffset stays 0 in every case.
        EXPECT_EQ(player.voice().startOffset, 0);
        EXPECT_EQ(player.voice().sample, player.module().instruments[0].samples[0]);
    }
}

TEST(RowEffects, VolumeAndGlobalVolumeSettings)
{
    const struct {
        const char* what;
        uint8_t effect, param;
        int volume, globalVolume;
    } cases[] = {
        {"volume 0x7F is stored unclamped", fx(Effect::setVolume), 0x7F, 127, 64},
        {"global volume caps at 64", fx(Effect::setGlobalVolume), 0x50, 64, 64},
        {"global volume", fx(Effect::setGlobalVolume), 0x20, 64, 32},
    };
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder().pattern(4, {{0, 0, cell(middleNote, 1, 0, c.effect, c.param)}}).instrument(plainInstrument()));
        // Set before the row tick so a stored value can be told from the start value. Cases
        // without setGlobalVolume expect 50 unchanged.
        player.module().globalVolume = 50;
        player.play(1);
        EXPECT_EQ(player.channel().volume, c.volume) << c.what;
        EXPECT_EQ(player.module().globalVolume, c.effect == fx(Effect::setGlobalVolume) ? c.globalVolume : 50) << c.what;
    }
}

TEST(RowEffects, VolumeAbove64SlidesFromWhereItIs)
{
    const struct {
        uint8_t volumeColumn, effect, param;
        int volume;
    } cases[] = {
        {0x71, 0, 0, 64},                                  // column slide up caps at once
        {0x61, 0, 0, 125},                                 // column slide down: row tick and one more tick
        {0, fx(Effect::extended), 0xA1, 64},               // fine up caps
        {0, fx(Effect::extended), 0xB1, 126},              // fine down lowers from 127
        {0, fx(Effect::volumeSlide), 0x10, 64},
        {0, fx(Effect::volumeSlide), 0x01, 126},
    };
    for (const auto& c : cases) {
        // Row 0 uses set volume 0x7F to leave the channel at 127, above the usual 64; row 1 then
        // slides from that value.
        SongPlayer player(XmBuilder()
                              .speed(2)
                              .pattern(4, {{0, 0, cell(middleNote, 1, 0, fx(Effect::setVolume), 0x7F)},
                                           {1, 0, cell(0, 0, c.volumeColumn, c.effect, c.param)}})
                              .instrument(plainInstrument()));
        // Four ticks at speed 2 cover both ticks of row 0 and both of row 1. That is why the
        // column slide down loses 2, once on the row tick and once on the later tick, while effect
        // 0x01 loses only 1.
        player.play(4);
        EXPECT_EQ(player.channel().volume, c.volume) << std::hex << int(c.volumeColumn) << " " << int(c.effect) << " " << int(c.param);
    }
}

TEST(RowEffects, SpeedOrTempo)
{
    const struct {
        uint8_t param;
        int speed, bpm, samplesPerTick;
    } cases[] = {{31, 31, 125, 882}, {0, 6, 125, 882}, {32, 6, 32, 3445}, {255, 6, 255, 432}};  // F00 keeps the speed
    // Params below 32 set the speed, except 0, which keeps the song's 6. From 32 up the param sets
    // bpm, and samplesPerTick is 110250 / bpm rounded down: 125 gives 882, 32 gives 3445 and 255
    // gives 432.
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder().pattern(4, {{0, 0, cell(0, 0, 0, fx(Effect::setSpeed), c.param)}}));
        player.play(1);
        EXPECT_EQ(player.module().speed, c.speed) << int(c.param);
        EXPECT_EQ(player.module().bpm, c.bpm) << int(c.param);
        EXPECT_EQ(player.module().samplesPerTick, c.samplesPerTick) << int(c.param);
    }
}

TEST(RowEffects, FinePortamentosAndMemories)
{
    const struct {
        uint8_t effect, first, second;
        int period;  // after both rows, from 4608
    } cases[] = {
        {fx(Effect::extended), 0x13, 0x10, 4608 - 24},       // fine up by 3 x 4, then again from memory
        {fx(Effect::extended), 0x22, 0x20, 4608 + 16},
        {fx(Effect::extraFinePorta), 0x13, 0x10, 4608 - 6},  // steps of 1
        {fx(Effect::extraFinePorta), 0x25, 0x20, 4608 + 10},
        {fx(Effect::extraFinePorta), 0x35, 0x30, 4608},      // other high nibbles do nothing
    };
    // Row 1's param has a zero low nibble, so its step comes from the memory row 0 filled. Both
    // rows count: 0x22 lowers the pitch by 2 x 4 = 8, then by 8 more, giving 4608 + 16.
    for (const auto& c : cases) {
        SongPlayer player(XmBuilder()
                              .speed(1)
                              .pattern(4, {{0, 0, cell(middleNote, 1, 0, c.effect, c.first)}, {1, 0, cell(0, 0, 0, c.effect, c.second)}})
                              .instrument(plainInstrument()));
        // At speed 1 the two ticks are both row ticks, so only the fine steps move the period;
        // nothing slides on later ticks.
        player.play(2);
        EXPECT_EQ(player.channel().period, c.period) << int(c.effect) << std::hex << " " << int(c.first);
    }
}

TEST(RowEffects, SetFinetuneChangesTheSampleForTheNextNote)
{
    SongPlayer player(XmBuilder()
                          .speed(1)
                          .pattern(4, {{0, 0, cell(middleNote, 1, 0, fx(Effect::extended), 0x58)}, {1, 0, cell(middleNote)}})
                          .instrument(plainInstrument()));
    player.play(1);
    // E58 writes finetune 8 into the instrument's sample object itself, not into the channel.
    EXPECT_EQ(player.module().instruments[0].samples[0]->finetune, 8);
    EXPECT_EQ(player.channel().period, 4608);  // the playing note keeps its period
    player.play(1);
    // Row 1's note without an instrument number picks up the new finetune and ends 4 units below
    // 4608.
    EXPECT_EQ(player.channel().period, 4604);
}

TEST(RowEffects, SetFinetuneNeverWritesTheEmptySample)
{
    // Instrument 5 does not exist, so the note plays the empty sample, and E5F must leave that
    // sample alone.
    SongPlayer player(XmBuilder().pattern(4, {{0, 0, cell(middleNote, 5, 0, fx(Effect::extended), 0x5F)}}));
    player.play(2);
    // song::emptySample is a single object for the whole program, so a write here would reach
    // every player built after this test.
    EXPECT_EQ(song::emptySample.finetune, 0);
}

}  // namespace
}  // namespace qz5m::test

// Layouts that other writers use: the older 1.02 and 1.03 orders, more than
// 16 samples in an instrument, 4-bit ADPCM sample data, longer pattern
// headers, small instrument header sizes; and the one line that names why a
// song is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "mixer/offline_render.h"
#include "module/load_report.h"
#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/module/load_reported.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

// Loads the song and expects exactly the Module its builder describes.
void expectLoadsAsDescribed(const XmBuilder& song, const std::vector<std::string>& repairs = {})
{
    const Loaded loaded = loadReported(song.xm());
    ASSERT_TRUE(loaded.module) << loaded.report.refusal;
    EXPECT_EQ(moduleDifference(*loaded.module, *song.module()), "");
    EXPECT_EQ(loaded.report.repairs, repairs);
}

XmBuilder layoutSong()
{
    SampleSpec looped = SampleSpec::eightBitFrames({1, 20, -30, 40, -50, 60});
    looped.loop(fileLoopPingPong, 1, 4);
    InstrumentSpec second = InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({300, -400, 500, -600}));
    second.samples.push_back(SampleSpec::eightBitFrames({7, 8, 9}));
    second.keymap.fill(1);
    second.volumeEnvelope = {{0, 64}, {8, 0}};
    second.volumeFlags = song::envelopeOn;
    return XmBuilder()
        .channels(3)
        .order({1, 0, 2})
        .pattern(256, {{0, 0, {49, 1, 0, 0, 0}}, {255, 2, {61, 2, 0x30, 0x0F, 3}}})
        .pattern(1, {{0, 1, {50, 2, 0, 0x0C, 0x20}}})
        .pattern(7, {})
        .instrument(InstrumentSpec::withSample(looped))
        .instrument(InstrumentSpec{})
        .instrument(second);
}

TEST(OlderLayouts, LoadAsTheSameSong)
{
    // Instruments and sample headers first, then the patterns (8-byte
    // headers with rows - 1 in 1.02: 256 rows is 255), then the sample data.
    expectLoadsAsDescribed(layoutSong().version(0x0102));
    expectLoadsAsDescribed(layoutSong().version(0x0103));
    // Every other version word is read as the usual layout.
    for (uint16_t version : {0x0000, 0x0101, 0x0104, 0x0105, 0x0201, 0xFFFF})
        expectLoadsAsDescribed(layoutSong().version(version));
    const std::vector<uint8_t> older = layoutSong().version(0x0103).xm();
    EXPECT_NE(older, layoutSong().xm());
}

TEST(OlderLayouts, InstrumentsPastTheHundredAndTwentyEighthAreSkipped)
{
    // Their headers stand before the patterns and their data after the
    // loaded instruments' data.
    XmBuilder song = layoutSong().version(0x0103);
    for (int i = 3; i < 130; ++i)
        song.instrument(InstrumentSpec::withSample(SampleSpec::eightBitFrames({i % 100, 1})));
    const Loaded loaded = loadReported(song.xm());
    ASSERT_TRUE(loaded.module);
    EXPECT_EQ(loaded.module->instrumentCount, 128);
    EXPECT_EQ(loaded.module->patterns[0].cells[255 * 3 + 2].param, 3);
    EXPECT_EQ(loaded.module->instruments[127].samples[0]->data[0], 27 * 256);
    EXPECT_TRUE(loaded.report.repairs.empty());
}

XmBuilder manySamples(int count)
{
    InstrumentSpec ins;
    for (int s = 0; s < count; ++s) {
        SampleSpec sample = s % 2 ? SampleSpec::sixteenBitFrames({s, -s * 10, s * 100})
                                  : SampleSpec::eightBitFrames({s, -s, s * 2, 1});
        sample.relativeNote = static_cast<int8_t>(s);
        ins.samples.push_back(sample);
    }
    for (int k = 0; k < 96; ++k)
        ins.keymap[k] = static_cast<uint8_t>(k % count);
    return XmBuilder()
        .order({0})
        .pattern(2, {{0, 0, {1, 1, 0, 0, 0}}, {1, 0, {20, 1, 0, 0, 0}}})
        .instrument(ins)
        .instrument(InstrumentSpec::withSample(SampleSpec::eightBitFrames({5, 6})));
}

TEST(ManySamples, TheFirstSixteenAreKeptAndTheRestSkipped)
{
    // The instrument after it loads from the right place: the data of the
    // samples left out was skipped by their stored sizes. module() keeps the
    // first 16, and the keymap entries 16..31 name emptySample in playback.
    for (uint16_t version : {0x0104, 0x0103}) {
        SCOPED_TRACE(version);
        expectLoadsAsDescribed(manySamples(17).version(version),
                               {"instrument 1 has 17 samples: sample 17 is left out (at most 16 can play)"});
        expectLoadsAsDescribed(manySamples(32).version(version),
                               {"instrument 1 has 32 samples: samples 17 to 32 are left out (at most 16 can play)"});
    }
    const Loaded loaded = loadReported(manySamples(32).xm());
    ASSERT_TRUE(loaded.module);
    EXPECT_EQ(loaded.module->instruments[0].keymap[19], 19) << "kept as stored: it plays nothing";
    EXPECT_EQ(loaded.module->instruments[1].samples[0]->data[1], 6 * 256);
}

// The first frames a song plays, interleaved stereo.
std::vector<int16_t> played(song::Module* module, int64_t frames)
{
    std::vector<int16_t> out;
    mix::Player player(module);
    EXPECT_TRUE(mix::renderOffline(player, frames, [&](const int16_t* samples, int32_t count) {
        out.insert(out.end(), samples, samples + 2 * static_cast<size_t>(count));
    }));
    return out;
}

TEST(ManySamples, WhatPlays)
{
    // Note 1 maps to sample 4, note 2 to sample 20 (left out): the first
    // sounds, the second is silence; the older layout plays the same.
    InstrumentSpec ins;
    for (int s = 0; s < 20; ++s)
        ins.samples.push_back(SampleSpec::sixteenBitFrames(std::vector<int>(64, 4000 + 100 * s)).loop(fileLoopForward, 0, 64));
    ins.keymap[0] = 3;
    ins.keymap[1] = 19;
    auto song = [&](uint8_t note, uint16_t version) {
        return XmBuilder().order({0}).pattern(4, {{0, 0, {note, 1, 0, 0, 0}}}).instrument(ins).version(version).xm();
    };
    Loaded kept = loadReported(song(1, 0x0104));
    Loaded keptOlder = loadReported(song(1, 0x0103));
    Loaded leftOut = loadReported(song(2, 0x0104));
    ASSERT_TRUE(kept.module && keptOlder.module && leftOut.module);
    const std::vector<int16_t> sound = played(kept.module.get(), 4000);
    EXPECT_NE(std::count(sound.begin(), sound.end(), 0), static_cast<std::ptrdiff_t>(sound.size()));
    EXPECT_EQ(played(keptOlder.module.get(), 4000), sound);
    const std::vector<int16_t> silence = played(leftOut.module.get(), 4000);
    EXPECT_EQ(std::count(silence.begin(), silence.end(), 0), static_cast<std::ptrdiff_t>(silence.size()));
}

TEST(Adpcm, TableAndNibbleOrder)
{
    // Reserved byte 0xAD: 16 deltas, then ceil(5 / 2) = 3 bytes of indices,
    // low nibble first; the running 8-bit sum is each frame.
    SampleSpec packed = SampleSpec::eightBitFrames({});
    packed.reserved = 0xAD;
    packed.lengthBytes = 5;
    packed.rawData = std::vector<uint8_t>{0, 1, 2, 4, 8, 16, 32, 64, 0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80,
                                          0x21, 0x8F, 0xF3};
    InstrumentSpec ins = InstrumentSpec::withSample(packed);
    ins.samples.push_back(SampleSpec::eightBitFrames({9, 10}));  // read right after 16 + 3 bytes
    const Loaded loaded = loadReported(XmBuilder().order({0}).pattern(1, {}).instrument(ins).xm());
    ASSERT_TRUE(loaded.module);
    const song::Sample& s = *loaded.module->instruments[0].samples[0];
    ASSERT_EQ(s.length, 5u);
    // indices 1, 2, 15, 8, 3 (the last high nibble, 15, is not a frame)
    const int expected[] = {1, 3, 3 - 128, 3 - 128 - 1, 3 - 128 - 1 + 4};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(s.data[k], expected[k] * 256) << k;
    EXPECT_EQ(s.data[5], 0);
    EXPECT_EQ(loaded.module->instruments[0].samples[1]->data[1], 10 * 256);

    // The builder's ADPCM songs round-trip, also in the older layout; a
    // 16-bit sample with the mark is plain 16-bit data.
    const std::array<int8_t, 16> table{0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
    SampleSpec built = SampleSpec::adpcm(table, {7, 7, 7, 15, 0, 1, 8});
    built.loop(fileLoopForward, 2, 3);
    SampleSpec marked16 = SampleSpec::sixteenBitFrames({1000, -1000});
    marked16.reserved = 0xAD;
    InstrumentSpec both = InstrumentSpec::withSample(built);
    both.samples.push_back(marked16);
    expectLoadsAsDescribed(XmBuilder().order({0}).pattern(1, {}).instrument(both));
    expectLoadsAsDescribed(XmBuilder().order({0}).pattern(1, {}).instrument(both).version(0x0102));
}

TEST(Adpcm, CutShort)
{
    SampleSpec packed = SampleSpec::adpcm({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                          std::vector<uint8_t>(100, 1));
    std::vector<uint8_t> bytes = XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec::withSample(packed)).xm();
    bytes.resize(bytes.size() - 40);  // 10 of 50 index bytes arrive
    const Loaded loaded = loadReported(bytes);
    ASSERT_TRUE(loaded.module);
    EXPECT_EQ(loaded.module->instruments[0].samples[0]->length, 20u);
    EXPECT_EQ(loaded.module->instruments[0].samples[0]->data[19], 20 * 256);
    EXPECT_EQ(loaded.report.repairs, std::vector<std::string>{"sample 1 of instrument 1 ends 40 bytes early"});
}

TEST(Adpcm, AnOddLengthKeepsItsLastByte)
{
    // 7 frames are stored as 16 + 4 bytes, the last byte's high nibble unused:
    // a sample skipped as the 17th is passed over by all 20, and a cut inside
    // it counts them all.
    const std::array<int8_t, 16> table{0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
    const SampleSpec odd = SampleSpec::adpcm(table, {1, 2, 3, 4, 5, 6, 7});
    InstrumentSpec many;
    for (int s = 0; s < 16; ++s)
        many.samples.push_back(SampleSpec::eightBitFrames({s, -s}));
    many.samples.push_back(odd);
    const InstrumentSpec after = InstrumentSpec::withSample(SampleSpec::eightBitFrames({5, 6, -7}));
    for (uint16_t version : {0x0104, 0x0103}) {
        SCOPED_TRACE(version);
        expectLoadsAsDescribed(XmBuilder().order({0}).pattern(1, {}).instrument(many).instrument(after).version(version),
                               {"instrument 1 has 17 samples: sample 17 is left out (at most 16 can play)"});
    }

    std::vector<uint8_t> cut = XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec::withSample(odd)).xm();
    cut.pop_back();  // the byte that holds frame 7 alone
    const Loaded loaded = loadReported(cut);
    ASSERT_TRUE(loaded.module);
    EXPECT_EQ(loaded.module->instruments[0].samples[0]->length, 6u);
    EXPECT_EQ(loaded.report.repairs, std::vector<std::string>{"sample 1 of instrument 1 ends 1 byte early"});
}

TEST(HeaderSizes, LongPatternHeadersAreSkippedToTheirLength)
{
    expectLoadsAsDescribed(layoutSong().patternHeaderLength(272));
    expectLoadsAsDescribed(layoutSong().patternHeaderLength(272).version(0x0102));
    // A length too short for the header's own fields is taken as usual.
    expectLoadsAsDescribed(layoutSong().patternHeaderLength(0));
    expectLoadsAsDescribed(layoutSong().patternHeaderLength(8));
}

TEST(HeaderSizes, InstrumentWithoutSamplesTakesItsSizeAsGiven)
{
    // Sizes 0 and 28 do not cover the 29 bytes up to the sample count: the
    // next instrument starts at start + S all the same. With 28, the last
    // byte read (the count's high byte) is also the next start's first.
    InstrumentSpec zero, twentyEight;
    zero.headerSize = 0;
    twentyEight.headerSize = 28;
    const InstrumentSpec sample = InstrumentSpec::withSample(SampleSpec::eightBitFrames({3, 4}));
    expectLoadsAsDescribed(XmBuilder().order({0}).pattern(1, {}).instrument(sample).instrument(twentyEight));
    expectLoadsAsDescribed(XmBuilder().order({0}).pattern(1, {}).instrument(sample).instrument(zero).instrument(zero));
    expectLoadsAsDescribed(XmBuilder().order({0}).pattern(1, {}).instrument(twentyEight).instrument(zero).instrument(
        zero));
    // Size 0 leaves the stream where the instrument began: the instruments
    // after it read the same empty header.
    const Loaded loaded =
        loadReported(XmBuilder().order({0}).pattern(1, {}).instrument(zero).instrument(sample).xm());
    ASSERT_TRUE(loaded.module);
    EXPECT_EQ(loaded.module->instruments[1].sampleCount, 0);
}

// The data of instrument 2's one sample, the last thing in the file; its
// header declares declaredBytes (by default the data's size).
std::vector<uint8_t> withSampleData(std::vector<uint8_t> data, std::optional<uint32_t> declaredBytes = {})
{
    SampleSpec s = SampleSpec::eightBitFrames({});
    s.lengthBytes = declaredBytes.value_or(static_cast<uint32_t>(data.size()));
    s.rawData = std::move(data);
    return XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec{}).instrument(
        InstrumentSpec::withSample(s)).xm();
}

void poke16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> poked(std::vector<uint8_t> bytes, size_t at, uint16_t value)
{
    poke16(bytes, at, value);
    return bytes;
}

TEST(Refusals, EachNamesItsReason)
{
    const std::vector<uint8_t> good = layoutSong().xm();
    std::vector<uint8_t> notXm = good;
    notXm[3] = 'X';
    InstrumentSpec tiny = InstrumentSpec::withSample(SampleSpec::eightBitFrames({1}));
    tiny.headerSize = 20;
    std::vector<uint8_t> hugeHeader = good;
    poke16(hugeHeader, 60, 0xFFF0);
    poke16(hugeHeader, 62, 0xFFFF);

    const struct {
        std::vector<uint8_t> bytes;
        std::string reason;
    } cases[] = {
        {{}, "the file is empty"},
        {notXm, "the file is not a song in a format played here (XM or MOD)"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 10), "the file ends inside its header"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 200), "the file ends inside its header"},
        {poked(good, 60, 12), "its header size 12 is too small for the song's counts"},
        {poked(good, 64, 0), "its order list is empty (song length 0)"},
        {poked(good, 68, 0), "it has no channels"},
        {poked(good, 68, 40), "it has 40 channels; at most 32 can play"},
        {poked(good, 70, 300), "it stores 300 patterns; at most 256 can be named"},
        {XmBuilder().order({0}).pattern(257, {}).xm(), "pattern 0 has 257 rows; at most 256 can play"},
        {XmBuilder().order({0}).pattern(1, {}).pattern(300, {}).xm(), "pattern 1 has 300 rows; at most 256 can play"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 336), "the file ends before its first pattern"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 340), "the file ends before its first pattern"},
        {hugeHeader, "the file ends before its first pattern"},
        {XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec{}).instrument(tiny).xm(),
         "instrument 2: its header size 20 is too small for 1 sample"},
        {withSampleData({'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0}),
         "instrument 2: Vorbis-compressed samples are not supported"},
        {withSampleData({0x10, 0x27, 0, 0, 'O', 'g', 'g', 'S', 0, 2}),
         "instrument 2: Vorbis-compressed samples are not supported"},
        // Broken compressed files: the stream a little later than usual, cut
        // short after its capture pattern, or lengths that leave it after
        // the data (else it would be taken for the next instrument, and the
        // song would play as silence).
        {withSampleData({1, 'O', 'g', 'g', 'S', 0, 2, 0}), "instrument 2: Vorbis-compressed samples are not supported"},
        {withSampleData({0x10, 0x27, 0, 0, 'O', 'g', 'g', 'S'}, 4000),
         "instrument 2: Vorbis-compressed samples are not supported"},
        {withSampleData({0x10, 0x27, 0, 0, 'O', 'g', 'g', 'S', 0, 2}, 0),
         "instrument 2: Vorbis-compressed samples are not supported"},
        {withSampleData({0x10, 0x27, 0, 0, 'O', 'g', 'g', 'S', 0, 2}, 3),
         "instrument 2: Vorbis-compressed samples are not supported"},
    };
    for (const auto& c : cases) {
        const Loaded loaded = loadReported(c.bytes);
        EXPECT_FALSE(loaded.module) << c.reason;
        EXPECT_EQ(loaded.report.refusal, c.reason);
        EXPECT_TRUE(loaded.report.repairs.empty()) << c.reason;
    }
    // Data that only resembles the capture pattern plays as samples.
    EXPECT_TRUE(loadReported(withSampleData({'O', 'g', 'g', 'S', 1, 2})).module);
    EXPECT_TRUE(loadReported(withSampleData({1, 'O', 'g', 'g', 'S', 7})).module);
}

TEST(Refusals, AStreamThatDoesNotOpen)
{
    song::installStreamCallbacks(
        [](const char*) -> void* { return nullptr; }, [](void*) {}, [](void*, int32_t, void*) { return 0; },
        [](void*, int32_t, int32_t) {}, [](void*) { return 0; });
    song::LoadReport report;
    EXPECT_EQ(song::loadModule("", &report), nullptr);
    EXPECT_EQ(report.refusal, "the file cannot be opened");
}

}  // namespace
}  // namespace qz5m::test

/*
 * Builds the fuzzer's seed corpus and the round-trip songs with the XM fixture builder. Each
 * helper in the anonymous namespace builds one song that leans on one part of the layout: many
 * samples, full envelopes, header sizes, older versions or ADPCM data. seedSongs() names these
 * builders, and repairSeeds() serializes layoutSong() and cuts bytes off its end. The cut sizes
 * are counted from the bytes xm() writes for layoutSong() and layoutPatterns(), so changing either
 * song moves every cut.
 */
#include "tests/support/seed_songs.h"

#include <array>
#include <cstddef>

namespace qz5m::test {

namespace {

// Four samples, and the keymap k / 24 sends notes 0-23 to sample 0, 24-47 to sample 1, 48-71 to
// sample 2 and 72-95 to the empty fourth sample.
InstrumentSpec richInstrument()
{
    // 32767 followed by -32768 gives a delta of -65535, which xm() stores truncated to 16 bits, so
    // the loader's running sum has to wrap.
    InstrumentSpec ins = InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({0, 1000, -1000, 32767, -32768}));
    SampleSpec pingPong = SampleSpec::eightBitFrames({10, -20, 30, -40, 50, -60, 70});
    // Loop start and length are in frames; for this 8-bit sample the byte offsets xm() writes are
    // the same numbers.
    pingPong.loop(fileLoopPingPong, 2, 3);
    pingPong.finetune = -7;
    pingPong.relativeNote = 12;
    pingPong.panning = 40;
    ins.samples.push_back(pingPong);
    SampleSpec forward = SampleSpec::sixteenBitFrames({1, 2, 3, 4, 5, 6});
    forward.loop(fileLoopForward, 0, 6);
    ins.samples.push_back(forward);
    // A zero-frame sample: buildSample() returns it with length 0 and no data array.
    ins.samples.push_back(SampleSpec::sixteenBitFrames({}));
    for (int k = 0; k < 96; ++k)
        ins.keymap[k] = static_cast<uint8_t>(k / 24);
    ins.volumeEnvelope = {{0, 64}, {4, 40}, {10, 50}, {16, 0}};
    ins.volumeFlags = song::envelopeOn | song::envelopeSustain;
    ins.volumeSustain = 2;
    ins.panningEnvelope = {{0, 32}, {8, 0}, {16, 64}};
    ins.panningFlags = song::envelopeOn | song::envelopeLoop;
    ins.panningLoopEnd = 2;
    ins.vibratoType = 1;
    ins.vibratoDepth = 8;
    // module() doubles the fadeout, so the expected Module holds 1024.
    ins.fadeout = 512;
    return ins;
}

// The order refers to pattern 3, but only patterns 0 to 2 are supplied, so module() adds a fourth
// slot of 64 empty rows. The second instrument has no samples, so xm() writes its header only up
// to the count fields.
XmBuilder fullSong()
{
    return XmBuilder()
        .channels(4)
        .order({0, 1, 0, 3, 2})
        .restartPosition(1)
        .speed(3)
        .bpm(150)
        .pattern(4,
                 {
                     {0, 0, {49, 1, 0x40, 0x0C, 0x20}},  // every field: stored unpacked
                     {0, 3, {97, 0, 0, 0, 0}},           // key off
                     {2, 1, {0, 130, 0, 0x0F, 0x06}},    // instrument above 128
                     {3, 2, {96, 128, 0x10, 0, 0}},
                 })
        .pattern(2, {{1, 3, {1, 2, 3, 4, 5}}})
        .pattern(5, {})  // pattern 3 is missing: 64 empty rows
        .instrument(richInstrument())
        .instrument(InstrumentSpec{})
        .instrument(InstrumentSpec::withSample(SampleSpec::eightBitFrames({-128, 127, 0})));
}

// Twelve points per envelope: volume x = 0, 3, ..., 33 with y falling from 64 to 9, and panning x
// = 0, 2, ..., 22 with y rising from 0 to 55. All three flags are set on both envelopes.
// headerSize 300 makes xm() pad the instrument header with zeros up to 300 bytes.
XmBuilder twelvePointEnvelopes()
{
    SampleSpec looped = SampleSpec::eightBitFrames({1, 2, 3, 4});
    looped.loop(fileLoopForward, 1, 3);
    InstrumentSpec ins = InstrumentSpec::withSample(looped);
    for (uint16_t k = 0; k < 12; ++k) {
        ins.volumeEnvelope.push_back({static_cast<uint16_t>(k * 3), static_cast<uint16_t>(64 - k * 5)});
        ins.panningEnvelope.push_back({static_cast<uint16_t>(k * 2), static_cast<uint16_t>(k * 5)});
    }
    ins.volumeFlags = ins.panningFlags = song::envelopeOn | song::envelopeSustain | song::envelopeLoop;
    ins.volumeSustain = 5;
    ins.volumeLoopStart = 3;
    ins.volumeLoopEnd = 11;
    ins.panningLoopStart = 0;
    ins.panningLoopEnd = 7;
    ins.headerSize = 300;
    return XmBuilder().channels(2).order({0}).pattern(8, {{7, 1, {60, 1, 0x50, 0x0E, 0xC3}}}).instrument(ins);
}

// Even slots hold 8-bit samples and odd slots 16-bit ones. Slots 0, 3, 6, 9, 12 and 15 loop over
// frames 1 to 2. The keymap k % 16 sends notes to every slot in turn.
XmBuilder sixteenSamples()
{
    InstrumentSpec ins;
    for (int s = 0; s < 16; ++s) {
        SampleSpec sample = s % 2 ? SampleSpec::sixteenBitFrames({s, -s, s * 100})
                                  : SampleSpec::eightBitFrames({s, -s, s * 2, 0, 1});
        if (s % 3 == 0)
            sample.loop(fileLoopForward, 1, 2);
        ins.samples.push_back(sample);
    }
    for (int k = 0; k < 96; ++k)
        ins.keymap[k] = static_cast<uint8_t>(k % 16);
    return XmBuilder().channels(1).order({0}).pattern(2, {{0, 0, {1, 1, 0, 0, 0}}}).instrument(ins);
}

// Two instruments with samples (one 8-bit and looping, one 16-bit), over
// two patterns: the song that the older layouts and the cut files are made
// of. Its last instrument ends with 11 bytes of sample data (8 + 3) after two
// 40-byte sample headers and its 263-byte header.
XmBuilder layoutPatterns()
{
    // Has no instruments, so repairSeeds() uses the size of its xm() to find where layoutSong()'s
    // pattern data ends.
    return XmBuilder()
        .channels(2)
        .order({0, 1, 0})
        .pattern(3, {{0, 0, {49, 1, 0, 0, 0}}, {2, 1, {61, 2, 0x30, 0, 0}}})
        .pattern(2, {{1, 0, {50, 2, 0, 0x0C, 0x20}}});
}

// The first instrument's 8-bit sample loops over frames 2 to 4. The second instrument has a 16-bit
// sample of 4 frames (8 bytes) and an 8-bit sample of 3 frames. keymap.fill(1) sends every note to
// the 8-bit sample.
XmBuilder layoutSong()
{
    SampleSpec looped = SampleSpec::eightBitFrames({1, 20, -30, 40, -50, 60});
    looped.loop(fileLoopForward, 2, 3);
    InstrumentSpec second = InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({300, -400, 500, -600}));
    second.samples.push_back(SampleSpec::eightBitFrames({7, 8, 9}));
    second.keymap.fill(1);
    return layoutPatterns().instrument(InstrumentSpec::withSample(looped)).instrument(second);
}

// count must be at least 1, since the keymap takes k % count. For counts above
// song::xm::maxInstrumentSamples, module() keeps only that many samples.
XmBuilder manySamples(int count)
{
    InstrumentSpec ins;
    for (int s = 0; s < count; ++s)
        ins.samples.push_back(s % 2 ? SampleSpec::sixteenBitFrames({s, -s * 10, s * 100})
                                    : SampleSpec::eightBitFrames({s, -s, s * 2}));
    for (int k = 0; k < 96; ++k)
        ins.keymap[k] = static_cast<uint8_t>(k % count);
    return XmBuilder().order({0}).pattern(2, {{0, 0, {1, 1, 0, 0, 0}}, {1, 0, {20, 1, 0, 0, 0}}}).instrument(ins).instrument(
        InstrumentSpec::withSample(SampleSpec::eightBitFrames({5, 6})));
}

// SampleSpec::adpcm() derives the frames as a running sum of table entries. Indices 1, 2, 3, 4
// give 1, 3, 7, 15, and index 15 adds -128, giving -113. There are 11 indices, an odd count, so
// xm()'s last packed byte has a zero high nibble.
XmBuilder adpcmSong()
{
    const std::array<int8_t, 16> table{0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
    SampleSpec packed = SampleSpec::adpcm(table, {1, 2, 3, 4, 15, 8, 9, 7, 0, 5, 6});
    packed.loop(fileLoopPingPong, 3, 6);
    return XmBuilder().order({0}).pattern(1, {{0, 0, {49, 1, 0, 0, 0}}}).instrument(InstrumentSpec::withSample(packed));
}

// Both sizes are below the 4 + 22 + 1 + 2 = 29 bytes xm() writes up to the sample count, and xm()
// keeps those fields anyway. This checks that the loader reads the count when the declared size
// ends before it.
XmBuilder smallHeaderSizes()
{
    InstrumentSpec zero, twentyEight;
    zero.headerSize = 0;
    twentyEight.headerSize = 28;
    return XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec::withSample(SampleSpec::eightBitFrames({3})))
        .instrument(twentyEight).instrument(zero).instrument(zero);
}

}  // namespace

// The cut lambda drops drop bytes from the end of the file. layoutSong() ends with 11 bytes of
// sample data, then two 40-byte sample headers before them, then its 263-byte instrument header.
std::vector<std::pair<std::string, std::vector<uint8_t>>> repairSeeds()
{
    const std::vector<uint8_t> song = layoutSong().xm();
    const std::vector<uint8_t> older = layoutSong().version(0x0103).xm();
    // drop must not exceed bytes.size(); a larger value moves the end iterator before begin.
    auto cut = [](const std::vector<uint8_t>& bytes, size_t drop) {
        return std::vector<uint8_t>(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(drop));
    };
    SampleSpec ogg = SampleSpec::eightBitFrames({});
    ogg.rawData = std::vector<uint8_t>{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0};
    ogg.lengthBytes = 12;
    // The sample-header cut drops 3 + 8 + 40 + 20 = 71 bytes: the data, the second header and 20
    // bytes of the first. The instrument-header cut drops 247 bytes, leaving 107 bytes of the
    // 263-byte header. The pattern cut removes every instrument byte plus the last 2 bytes of
    // pattern data. In the 0x0103 layout all sample data is at the end, so dropping 5 bytes stays
    // inside it. The Vorbis sample's 12 raw bytes are written as they are, and lengthBytes matches
    // them.
    return {
        {"cut-in-sample-data", cut(song, 4)},
        {"cut-in-sample-headers", cut(song, 3 + 4 * 2 + 40 + 20)},
        {"cut-in-instrument-header", cut(song, 6 + 8 + 3 + 2 * 40 + 150)},
        {"cut-in-pattern", cut(song, song.size() - layoutPatterns().xm().size() + 2)},
        {"cut-103-in-data", cut(older, 5)},
        {"vorbis", XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec::withSample(ogg)).xm()},
    };
}

// In "missing-patterns" only the first three order entries count (songLength 3), so module() makes
// max(0, 4, 1) + 1 = 5 pattern slots. Two are supplied and three are empty 64-row slots, and the 9
// lies beyond the song. In "short-header", size 22 keeps the 20 fixed fields after the size plus
// two order bytes, exactly the order given. "wide" puts a cell in channel 31 and a 97 note (key
// off in fullSong) in channel 16.
std::vector<std::pair<std::string, XmBuilder>> seedSongs()
{
    return {
        {"full", fullSong()},
        {"minimal", XmBuilder()},
        {"missing-patterns",
         XmBuilder().channels(3).order({0, 4, 1, 9}).songLength(3).pattern(2, {}).pattern(1, {})},
        {"short-header",
         XmBuilder().order({1, 0}).headerSize(22).pattern(3, {}).pattern(2, {{1, 0, {5, 0, 0, 0, 0}}})},
        {"wide",
         XmBuilder().channels(32).order({0}).pattern(3, {{2, 31, {1, 1, 1, 1, 1}}, {0, 16, {0x61, 0, 0, 0, 0}}})},
        {"envelopes", twelvePointEnvelopes()},
        {"sixteen-samples", sixteenSamples()},
        {"empty-instruments",
         XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec{}).instrument(InstrumentSpec{})},
        {"version-102", layoutSong().version(0x0102)},
        {"version-103", layoutSong().version(0x0103)},
        {"long-pattern-headers", layoutSong().patternHeaderLength(272)},
        {"seventeen-samples", manySamples(17)},
        {"thirty-two-samples", manySamples(32)},
        {"thirty-two-samples-103", manySamples(32).version(0x0103)},
        {"adpcm", adpcmSong()},
        {"small-instrument-header-sizes", smallHeaderSizes()},
    };
}

}  // namespace qz5m::test

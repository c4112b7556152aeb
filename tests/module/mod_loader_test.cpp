// MOD files: recognised by content (signatures, or a plausible 15-sample
// layout, never random bytes or text), cells in the one vocabulary, samples
// as one-sample instruments.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "module/song_loader.h"
#include "tests/module/load_reported.h"
#include "tests/support/mod_builder.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

constexpr uint8_t middleC = 49;  // cell note of period 428

// Each signature fixes the channel count and the format text; the empty signature builds the
// 15-sample layout, which loads as four channels.
TEST(ModLoader, SignaturesSayChannelsAndVariant)
{
    const struct {
        std::string signature;
        int channels;
        std::string format;
    } cases[] = {
        {"M.K.", 4, "MOD (M.K.)"}, {"M!K!", 4, "MOD (M!K!)"}, {"4CHN", 4, "MOD (4CHN)"},
        {"FLT4", 4, "MOD (FLT4)"}, {"6CHN", 6, "MOD (6CHN)"},  {"8CHN", 8, "MOD (8CHN)"},
        {"12CH", 12, "MOD (12CH)"}, {"32CH", 32, "MOD (32CH)"}, {"CD81", 8, "MOD (CD81)"},
        {"OKTA", 8, "MOD (OKTA)"}, {"OCTA", 8, "MOD (OCTA)"},  {"TDZ3", 3, "MOD (TDZ3)"},
        {"", 4, "MOD (15 samples)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Putting the cell in the highest channel of the layout checks that every channel the
        // signature implies is read.
        const int stored = c.channels;
        const auto bytes = ModBuilder()
                               .signature(c.signature)
                               .channels(stored)
                               .pattern({{0, stored - 1, {428, 1, 0xC, 0x20}}})
                               .sample(ModSample::constant(64, 10))
                               .bytes();
        const Loaded loaded = loadReported(bytes);
        ASSERT_NE(loaded.module, nullptr) << loaded.report.refusal;
        const song::Module& m = *loaded.module;
        EXPECT_EQ(song::formatText(m), c.format);
        EXPECT_EQ(m.channelCount, c.channels);
        const song::NoteCell& cell = m.patterns[0].cells[stored - 1];
        // Period 428 loads as middleC; instrument 1, effect C and parameter 0x20 pass through
        // unchanged.
        EXPECT_EQ(cell.note, middleC);
        EXPECT_EQ(cell.instrument, 1);
        EXPECT_EQ(cell.effect, 0xC);
        EXPECT_EQ(cell.param, 0x20);
    }
}

TEST(ModLoader, Flt8StoresEachPatternAsTwoHalves)
{
    // Order entry 0 names stored patterns 0 (channels 1-4) and 1 (5-8).
    const auto bytes = ModBuilder()
                           .signature("FLT8")
                           .order({0})
                           .pattern({{2, 1, {428, 1, 0, 0}}})
                           .pattern({{3, 2, {214, 1, 0, 0}}})
                           .sample(ModSample::constant(64, 10))
                           .bytes();
    // With eight channels a cell sits at row * 8 + channel; the second stored pattern supplies
    // channels 5-8, so its channel 2 becomes column 6.
    const Loaded loaded = loadReported(bytes);
    ASSERT_NE(loaded.module, nullptr);
    const song::Pattern& p = loaded.module->patterns[0];
    // Row 2 channel 1 of the first half stays in column 1; period 214, half of 428, is one octave
    // up, giving middleC + 12 in the other cell.
    EXPECT_EQ(p.cells[2 * 8 + 1].note, middleC);
    EXPECT_EQ(p.cells[3 * 8 + 6].note, middleC + 12);
}

// Four channels, so cell row r of channel 0 is c[r * 4]: c[4] is row 1 and c[16] is row 4.
TEST(ModLoader, PeriodsBecomeNotesAndPansAreMirrored)
{
    const auto bytes = ModBuilder()
                           .pattern({{0, 0, {856, 0, 0, 0}},      // C-1
                                     {1, 0, {113, 0, 0, 0}},      // B-3
                                     {2, 0, {1712, 0, 0, 0}},     // C-0, beyond the table
                                     {3, 0, {430, 0, 0x8, 0x00}}, // near C-2; pan hard left
                                     {4, 0, {0, 0, 0xE, 0x8F}}})  // E8F: hard right
                           .bytes();
    const Loaded loaded = loadReported(bytes);
    ASSERT_NE(loaded.module, nullptr);
    const song::NoteCell* c = loaded.module->patterns[0].cells;
    // 856 is twice 428, one octave down; 113 lands 23 notes above middleC; 1712, two octaves down,
    // still gets a note; 430 snaps to the nearest table period, 428.
    EXPECT_EQ(c[0].note, middleC - 12);
    EXPECT_EQ(c[4].note, middleC + 23);
    EXPECT_EQ(c[8].note, middleC - 24);
    EXPECT_EQ(c[12].note, middleC);
    // Pan parameters are mirrored: the MOD value 0 becomes 255, and the extended E8F loads as a
    // plain effect 8 with parameter 0.
    EXPECT_EQ(c[12].param, 255);  // 255 is the left output
    EXPECT_EQ(c[16].effect, 0x8);
    EXPECT_EQ(c[16].param, 0);
    const uint8_t* pan = loaded.module->initialPanning;
    // The default channel pans follow the same mirrored scale: channels 1 and 4 at 255, channels 2
    // and 3 at 0.
    EXPECT_EQ((std::vector<int>{pan[0], pan[1], pan[2], pan[3]}), (std::vector<int>{255, 0, 0, 255}));
}

TEST(ModLoader, SamplesAreEightBitWithLoopsInWords)
{
    // Loop values are in words, so 20 and 30 load as 40 and 60 frames; the byte value 1 loads as
    // 256, and finetune -8 as -128.
    ModSample looped = ModSample::constant(200, 1).loop(20, 30);
    looped.finetune = -8;
    looped.volume = 80;  // above 64: 64
    // The loaded start is 60 and the length 40: the start is taken in bytes while the length is
    // still doubled, so the loop ends exactly at frame 100.
    ModSample bytesLoop = ModSample::constant(100, 2).loop(60, 20);  // start 60 words overruns; 60 bytes fits
    ModSample idle = ModSample::constant(100, 3).loop(0, 1);         // one word: no loop
    const auto bytes = ModBuilder().sample(looped).sample(bytesLoop).sample(idle).bytes();
    const Loaded loaded = loadReported(bytes);
    ASSERT_NE(loaded.module, nullptr);
    const song::Module& m = *loaded.module;
    // instrumentCount is 31 although only three samples were built, and instrument 4 holds no
    // sample.
    EXPECT_EQ(m.instrumentCount, 31);
    const song::Sample& a = *m.instruments[0].samples[0];
    EXPECT_EQ(a.length, 200u);
    EXPECT_EQ(a.data[0], 256);
    EXPECT_EQ(a.loopType, song::loopForward);
    EXPECT_EQ(a.loopStart, 40u);
    EXPECT_EQ(a.loopLength, 60u);
    EXPECT_EQ(a.finetune, -128);
    EXPECT_EQ(a.volume, 64);
    const song::Sample& b = *m.instruments[1].samples[0];
    EXPECT_EQ(b.loopStart, 60u);
    EXPECT_EQ(b.loopLength, 40u);
    // A loop of one word covers two frames, which loads as no loop.
    EXPECT_EQ(m.instruments[2].samples[0]->loopType, song::loopNone);
    EXPECT_EQ(m.instruments[3].sampleCount, 0);
}

TEST(ModLoader, CutFilesLoadWhatTheyHold)
{
    // Two empty patterns, then 1000 sample bytes; cutting 600 bytes from the end leaves 400 of
    // them, loaded as a 400-frame sample, and a repair is reported.
    auto bytes = ModBuilder().order({0, 1}).pattern({}).pattern({}).sample(ModSample::constant(1000, 5)).bytes();
    bytes.resize(bytes.size() - 600);
    const Loaded loaded = loadReported(bytes);
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_EQ(loaded.module->instruments[0].samples[0]->length, 400u);
    EXPECT_FALSE(loaded.report.repairs.empty());
}

TEST(ModLoader, AnXmNamedModPlaysAsXm)
{
    // XM bytes given to the same loader are recognised by content and loaded as XM.
    const Loaded loaded = loadReported(XmBuilder().pattern(4, {}).xm());
    ASSERT_NE(loaded.module, nullptr);
    EXPECT_EQ(song::formatText(*loaded.module), "XM");
}

// A 15-sample song has no signature: neither random bytes nor text may be
// taken for one.
TEST(ModLoader, RandomBytesAndTextAreNoSong)
{
    // The fixed seed makes the random inputs identical on every run.
    std::mt19937 random(30);
    // The sizes range from empty to far past a full header, with twenty random fills of each.
    for (int size : {0, 17, 599, 600, 1084, 1700, 2000, 3000, 5000, 20000}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(random());
            // Keep random data from starting like an XM by chance.
            if (!bytes.empty())
                bytes[0] = 'x';
            const Loaded loaded = loadReported(bytes);
            EXPECT_EQ(loaded.module, nullptr) << "size " << size;
        }
    }
    // The sentence is repeated to 4000 characters; prefixes of several sizes must all be refused
    // with the generic not-a-song message.
    std::string text;
    while (text.size() < 4000)
        text += "The quick brown fox jumps over the lazy dog. 0123456789, and again:  ";
    for (size_t size : {650u, 1100u, 1700u, 4000u}) {
        const Loaded loaded = loadReported(std::vector<uint8_t>(text.begin(), text.begin() + static_cast<long>(size)));
        EXPECT_EQ(loaded.module, nullptr);
        EXPECT_EQ(loaded.report.refusal, "the file is not a song in a format played here (XM or MOD)");
    }
}

TEST(ModLoader, FifteenSampleSongsNeedPlausiblePatterns)
{
    // A 15-sample song with one plausible pattern loads; changing one pattern byte so that a cell
    // names an instrument beyond the 15 gets the same file refused.
    auto bytes = ModBuilder().signature("").pattern({{0, 0, {428, 1, 0, 0}}}).sample(ModSample::constant(64, 1)).bytes();
    EXPECT_NE(loadReported(bytes).module, nullptr);
    bytes[600] = 0xF0;  // sample 240 of 15
    EXPECT_EQ(loadReported(bytes).module, nullptr);
}

}  // namespace
}  // namespace qz5m::test

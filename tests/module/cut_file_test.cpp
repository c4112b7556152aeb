// Files that end early: what arrived loads, what is missing is empty, and the
// report says what was mended. Only a file that ends before its first
// pattern is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/load_report.h"
#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/module/load_reported.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

// Keeps all but the last drop bytes; drop must not exceed the vector's size.
std::vector<uint8_t> cut(const std::vector<uint8_t>& bytes, size_t drop)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(drop));
}

// Two patterns (11 and 8 packed bytes), then two instruments: the first with
// a looping 8-bit sample of 6 frames, the second with a 16-bit sample of 4
// frames (8 bytes) and an 8-bit one of 3. The second instrument takes 263 +
// 2 x 40 + 11 bytes, the first 263 + 40 + 6.
XmBuilder patternsOnly()
{
    // Pattern 1's one note, in row 1 and channel 0, carries an effect and a parameter, so the cuts
    // through that pattern can show which of its fields arrived.
    return XmBuilder()
        .channels(2)
        .order({0, 1})
        .pattern(3, {{0, 0, {49, 1, 0, 0, 0}}, {2, 1, {61, 2, 0x30, 0, 0}}})
        .pattern(2, {{1, 0, {50, 2, 0, 0x0C, 0x20}}});
}

XmBuilder twoInstruments()
{
    // Frames 2 to 4 form the forward loop, which the cut cases shrink.
    SampleSpec looped = SampleSpec::eightBitFrames({1, 20, -30, 40, -50, 60});
    looped.loop(fileLoopForward, 2, 3);
    InstrumentSpec second = InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({300, -400, 500, -600}));
    second.samples.push_back(SampleSpec::eightBitFrames({7, 8, 9}));
    // Every keymap entry names sample slot 1, so a cut inside the keymap shows where arrival
    // stops: entries read 1 up to the cut and 0 after it.
    second.keymap.fill(1);
    return patternsOnly().instrument(InstrumentSpec::withSample(looped)).instrument(second);
}

// Byte sizes of the two instruments as the builder lays them out; the test checks them against the
// built file before using them as cut points.
constexpr size_t secondInstrumentBytes = 263 + 2 * 40 + 11;
constexpr size_t instrumentBytes = secondInstrumentBytes + 263 + 40 + 6;

using Check = std::function<void(const song::Module&)>;

// One cut: the repair lines expected in order, and a check run on the loaded module.
struct CutCase {
    const char* where;
    size_t drop;  // bytes cut from the end
    std::vector<std::string> repairs;
    Check check;
};

// Dereferences the slot's sample pointer as it stands.
const song::Sample& sampleOf(const song::Module& m, int instrument, int slot)
{
    return *m.instruments[instrument].samples[slot];
}

TEST(CutFiles, EachPlaceACutFalls)
{
    const CutCase cases[] = {
        {"inside the last sample's data", 1, {"sample 2 of instrument 2 ends 1 byte early"},
         [](const song::Module& m) {
             // Of the 8-bit sample's 3 frames, 2 arrive; 8-bit frames read back times 256, and the
             // slot past the new end reads 0.
             EXPECT_EQ(sampleOf(m, 1, 1).length, 2u);
             EXPECT_EQ(sampleOf(m, 1, 1).data[1], 8 * 256);
             EXPECT_EQ(sampleOf(m, 1, 1).data[2], 0);
         }},
        {"inside a 16-bit sample's data, mid-frame", 3 + 3,
         {"sample 1 of instrument 2 ends 3 bytes early", "the data of the sample after it is missing from the file: empty"},
         [](const song::Module& m) {
             // The cut takes all 3 bytes of the 8-bit sample and 3 of the 16-bit sample's 8.
             EXPECT_EQ(sampleOf(m, 1, 0).length, 2u) << "5 bytes arrived: 2 whole frames";
             EXPECT_EQ(sampleOf(m, 1, 0).data[1], -400);
             EXPECT_EQ(sampleOf(m, 1, 1).length, 0u);
             EXPECT_EQ(sampleOf(m, 1, 1).data, nullptr);
         }},
        {"inside the sample headers", 11 + 25,
         {"instrument 2 ends inside its headers: sample 2 is missing: empty",
          "sample 1 of instrument 2 ends 8 bytes early"},
         [](const song::Module& m) {
             // The cut is 11 data bytes plus 25 of the second sample header's 40, so only one
             // sample is counted; the first sample's header arrived, but none of its 8 data bytes
             // did.
             EXPECT_EQ(m.instruments[1].sampleCount, 1);
             EXPECT_EQ(m.instruments[1].samples[1], &song::emptySample);
             EXPECT_EQ(sampleOf(m, 1, 0).length, 0u);
         }},
        {"inside the instrument header's keymap", secondInstrumentBytes - 100,
         {"instrument 2 ends inside its headers: its 2 samples are missing: empty"},
         [](const song::Module& m) {
             EXPECT_EQ(m.instruments[1].sampleCount, 0);
             // 100 bytes of the second instrument arrive; with the keymap at offset 33, entry 66
             // sits at offset 99 and entry 67 at offset 100.
             EXPECT_EQ(m.instruments[1].keymap[66], 1) << "instrument offset 99 arrived";
             EXPECT_EQ(m.instruments[1].keymap[67], 0);
         }},
        {"inside the looping sample of the first instrument", secondInstrumentBytes + 3,
         {"sample 1 of instrument 1 ends 3 bytes early", "the last instrument is missing from the file: empty"},
         [](const song::Module& m) {
             const song::Sample& s = sampleOf(m, 0, 0);
             // 3 of the 6 frames arrive; the loop from frame 2 keeps 1 frame, and the guard after
             // the last frame repeats the loop start.
             EXPECT_EQ(s.length, 3u);
             EXPECT_EQ(s.loopType, song::loopForward);
             EXPECT_EQ(s.loopStart, 2u);
             EXPECT_EQ(s.loopLength, 1u) << "the loop shrinks to the frames that arrived";
             EXPECT_EQ(s.data[3], s.data[2]) << "guard frame";
             EXPECT_EQ(m.instruments[1].sampleCount, 0);
         }},
        {"after the patterns", instrumentBytes, {"all 2 instruments are missing from the file: empty"},
         [](const song::Module& m) {
             // The header's count of 2 stands, although neither instrument arrived.
             EXPECT_EQ(m.instrumentCount, 2);
             EXPECT_EQ(m.instruments[0].samples[0], &song::emptySample);
         }},
        {"inside the last pattern's cells", instrumentBytes + 3,
         {"pattern 1 is cut short in row 1: the rest is empty", "all 2 instruments are missing from the file: empty"},
         [](const song::Module& m) {
             // Cell 2 is row 1, channel 0. Of pattern 1's 8 packed bytes, 5 arrive: that cell's
             // note and instrument, but not its effect. The pattern keeps its stored 2 rows.
             const song::NoteCell& cell = m.patterns[1].cells[2];
             EXPECT_EQ(cell.note, 50);
             EXPECT_EQ(cell.instrument, 2);
             EXPECT_EQ(cell.effect, 0) << "did not arrive";
             EXPECT_EQ(m.patterns[1].rowCount, 2);
         }},
        {"inside the last pattern's header", instrumentBytes + 8 + 5,
         {"pattern 1 is missing from the file: 64 empty rows", "all 2 instruments are missing from the file: empty"},
         [](const song::Module& m) {
             // All 8 data bytes of pattern 1 and 5 bytes before them are cut, so it becomes 64
             // empty rows while pattern 0 stays whole.
             EXPECT_EQ(m.patterns[1].rowCount, 64);
             EXPECT_EQ(m.patterns[0].cells[0].note, 49);
         }},
    };
    const std::vector<uint8_t> whole = twoInstruments().xm();
    // If the builder's layout changes, this fails before any cut lands somewhere other than where
    // its name says.
    ASSERT_EQ(whole.size() - patternsOnly().xm().size(), instrumentBytes);
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.where);
        const Loaded loaded = loadReported(cut(whole, c.drop));
        ASSERT_TRUE(loaded.module);
        // Repairs must match in text and in order.
        EXPECT_EQ(loaded.report.repairs, c.repairs);
        c.check(*loaded.module);
    }
}

// Instrument 1 is empty and instrument 2 has three 1-frame samples and one of 1000 frames; 21 more
// empty instruments follow.
TEST(CutFiles, TheReportNamesWhatIsMissing)
{
    // The tail of a long sample and a run of empty instruments at the end.
    InstrumentSpec four;
    for (int k = 0; k < 3; ++k)
        four.samples.push_back(SampleSpec::eightBitFrames({k}));
    four.samples.push_back(SampleSpec::eightBitFrames(std::vector<int>(1000, 5)));
    XmBuilder song = XmBuilder().order({0}).pattern(1, {}).instrument(InstrumentSpec{}).instrument(four);
    // File size before the trailing empty instruments are added.
    const size_t withSamples = song.xm().size();
    for (int k = 0; k < 21; ++k)
        song.instrument(InstrumentSpec{});
    const std::vector<uint8_t> whole = song.xm();

    // Cuts every trailing instrument plus 541 bytes of the 1000-frame sample, leaving 459 frames,
    // while the header still counts 23 instruments.
    const Loaded loaded = loadReported(cut(whole, whole.size() - withSamples + 541));
    ASSERT_TRUE(loaded.module);
    EXPECT_EQ(loaded.report.repairs,
              (std::vector<std::string>{"sample 4 of instrument 2 ends 541 bytes early",
                                        "the last 21 instruments are missing from the file: empty"}));
    EXPECT_EQ(loaded.module->instruments[1].samples[3]->length, 459u);
    EXPECT_EQ(loaded.module->instrumentCount, 23);

    const Loaded whole_ = loadReported(whole);
    ASSERT_TRUE(whole_.module);
    EXPECT_TRUE(whole_.report.repairs.empty()) << "a complete file needs no repair";
}

TEST(CutFiles, InstrumentHeaderLargerThanTheFileLeavesItsSamplesOut)
{
    std::vector<uint8_t> bytes = twoInstruments().xm();
    const size_t second = bytes.size() - secondInstrumentBytes;
    // Sets the top byte of instrument 2's little-endian size field, so its sample headers would
    // start past the end of the file. The keymap bytes that exist are still read, and both samples
    // are dropped.
    bytes[second + 3] = 0x7F;  // S = 0x7F000107: the sample headers lie past the end
    const Loaded loaded = loadReported(bytes);
    ASSERT_TRUE(loaded.module);
    EXPECT_EQ(loaded.report.repairs,
              std::vector<std::string>{"instrument 2 ends inside its headers: its 2 samples are missing: empty"});
    EXPECT_EQ(loaded.module->instruments[1].keymap[95], 1) << "the fields that are there are read";
    EXPECT_EQ(loaded.module->instruments[1].sampleCount, 0);
}

TEST(CutFiles, OlderLayoutCutInItsSampleData)
{
    // Version 1.03 keeps all sample data at the end: a cut there leaves every
    // header and pattern whole.
    const std::vector<uint8_t> whole = twoInstruments().version(0x0103).xm();
    // The data runs instrument 1's 6 bytes, then instrument 2's 8 and 3, so cutting 13 bytes
    // removes all of instrument 2's data and 2 bytes of the looped sample.
    const Loaded loaded = loadReported(cut(whole, 11 + 2));
    ASSERT_TRUE(loaded.module);
    EXPECT_EQ(loaded.report.repairs,
              (std::vector<std::string>{"sample 1 of instrument 1 ends 2 bytes early",
                                        "the data of the 2 samples after it is missing from the file: empty"}));
    // Headers and patterns arrived whole: instrument 2 keeps both samples and its keymap, and the
    // last pattern byte is read.
    EXPECT_EQ(loaded.module->instruments[1].sampleCount, 2);
    EXPECT_EQ(loaded.module->instruments[1].keymap[0], 1);
    EXPECT_EQ(loaded.module->patterns[1].cells[2].param, 0x20);

    // Ending inside its instrument headers, it ends before its first pattern.
    EXPECT_EQ(loadReported(cut(whole, whole.size() - 400)).report.refusal, "the file ends before its first pattern");
}

}  // namespace
}  // namespace qz5m::test

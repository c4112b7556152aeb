// Walks the compiled song image with a reader of its own and checks every
// value that the program relies on: the sizes, counts and header fields, the
// fifteen sample areas exactly where the baking table writes them, and the
// order list naming the one pattern that is not stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Each constant is a value the tests compare the image against: sizes and offsets in bytes, the
// rest counts, with patterns and order positions counted from 0 and instruments from 1.
constexpr uint32_t imageSize = 1116557;
constexpr uint32_t headerSize = 276;
constexpr int channelCount = 22;
constexpr int storedPatterns = 26;
constexpr int orderLength = 28;
constexpr int missingPattern = 26;
constexpr int instrumentCount = 16;
constexpr int emptyInstrument = 10;  // 1-based; its sample has no data
constexpr uint32_t instrumentHeaderSize = 243;
// Each sample's data starts this many bytes after its sample header begins, so a header at offset
// h puts its data at h + 40.
constexpr uint32_t sampleHeaderSize = 40;

// Where the program writes each baked sample, and how many 16-bit frames:
// instruments 1..9 and 11..16.
struct SampleArea {
    int instrument;
    uint32_t offset;
    uint32_t frames;
};
// Entries run in instrument order and are consumed one by one by an index as instruments 1..16 are
// walked, so 10 has none. They chain: instrument 1's data ends at 50424 + 2 × 19968 = 90360, and
// instrument 2's 243-byte header plus its 40-byte sample header put its data at 90643. Instrument
// 10 adds 283 bytes and no data, and the last area, 966029 + 2 × 75264, ends at 1116557, the image
// size.
constexpr std::array<SampleArea, 15> sampleAreas{{
    {1, 50424, 19968},   {2, 90643, 16896},   {3, 124718, 8704},   {4, 142409, 8704},  {5, 160100, 8704},
    {6, 177791, 8704},   {7, 195482, 16896},  {8, 229557, 16896},  {9, 263632, 21504}, {11, 307206, 32768},
    {12, 373025, 83456}, {13, 540220, 96256}, {14, 733015, 83456}, {15, 900210, 32768}, {16, 966029, 75264},
}};

// A file that cannot be opened gives an empty vector. HasTheExactSize then fails, and the other
// tests stop at their size assertion before any read.
std::vector<uint8_t> readImage() {
    std::ifstream file(QZ5M_SONG_IMAGE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

class SongImage : public ::testing::Test {
protected:
    // The image is read once for the whole suite. All tests share it through the static pointer,
    // and TearDownTestSuite frees it.
    static void SetUpTestSuite() { image_ = new std::vector<uint8_t>(readImage()); }
    static void TearDownTestSuite() {
        delete image_;
        image_ = nullptr;
    }

    // Reads are little-endian and go through at(), so a field past the end throws instead of
    // reading stray memory. For example, bytes 14 01 00 00 give 276.
    static uint32_t u8(uint32_t at) { return image_->at(at); }
    static uint32_t u16(uint32_t at) { return u8(at) | u8(at + 1) << 8; }
    static uint32_t u32(uint32_t at) { return u16(at) | u16(at + 2) << 16; }

    // Offset of the first instrument: after the header and the packed
    // patterns, each decoded cell by cell so that a packing fault shows.
    static uint32_t patternsEnd() {
        // The header-size field counts from offset 60, so the first pattern header sits at 60 +
        // 276 = 336. Each pattern header gives its own length, its row count at +5 and its packed
        // byte count at +7.
        uint32_t at = 60 + u32(60);
        for (int p = 0; p < storedPatterns; ++p) {
            uint32_t rows = u16(at + 5);
            uint32_t packed = u16(at + 7);
            uint32_t data = at + u32(at);
            uint32_t cursor = data;
            for (uint32_t cell = 0; cell < rows * channelCount; ++cell) {
                uint32_t first = u8(cursor++);
                // A first byte with bit 7 set is a flag byte whose low five bits say which bytes
                // follow; 0x83 is followed by two. Any other first byte is the note itself,
                // followed by four more bytes.
                cursor += (first & 0x80) ? std::popcount(first & 0x1F) : 4;
            }
            // EXPECT rather than ASSERT lets the function still return an offset. After a mismatch
            // it moves on by the declared size, not the decoded one.
            EXPECT_EQ(cursor - data, packed) << "pattern " << p << " decodes to a different size than it declares";
            at = data + packed;
        }
        return at;
    }

    static std::vector<uint8_t>* image_;
};
std::vector<uint8_t>* SongImage::image_ = nullptr;

TEST_F(SongImage, HasTheExactSize) { EXPECT_EQ(image_->size(), imageSize); }

TEST_F(SongImage, HeaderHoldsTheSongsFixedValues) {
    ASSERT_EQ(image_->size(), imageSize);
    EXPECT_EQ(std::memcmp(image_->data(), "Extended Module: ", 17), 0);
    std::string name(reinterpret_cast<const char*>(image_->data()) + 17, 20);
    EXPECT_EQ(name, std::string("zerith") + std::string(14, '\0'));
    EXPECT_EQ(u8(37), 0x1Au);
    EXPECT_EQ(u32(60), headerSize);
    EXPECT_EQ(u16(64), static_cast<uint32_t>(orderLength));
    EXPECT_LT(u16(66), static_cast<uint32_t>(orderLength)) << "restart position";
    EXPECT_EQ(u16(68), static_cast<uint32_t>(channelCount));
    EXPECT_EQ(u16(70), static_cast<uint32_t>(storedPatterns));
    EXPECT_EQ(u16(72), static_cast<uint32_t>(instrumentCount));
    EXPECT_EQ(u16(74) & 1u, 1u) << "linear frequency table";
    EXPECT_EQ(u16(76), 6u);
    EXPECT_EQ(u16(78), 130u);
}

TEST_F(SongImage, OrderListPlaysStoredPatternsAndTheMissingOne) {
    ASSERT_EQ(image_->size(), imageSize);
    std::set<uint32_t> named;
    for (int i = 0; i < orderLength; ++i) {
        uint32_t entry = u8(80 + i);
        EXPECT_LE(entry, static_cast<uint32_t>(missingPattern)) << "order position " << i;
        named.insert(entry);
    }
    EXPECT_TRUE(named.count(missingPattern)) << "pattern 26 is not stored; the order list names it";
    for (int p = 0; p < storedPatterns; ++p) EXPECT_TRUE(named.count(p)) << "stored pattern " << p << " is never played";
}

// Unlike patternsEnd, this walk assumes a 9-byte pattern header and advances by decoded cells
// only, so both walks ending at the same offset ties the declared lengths to the cell data.
TEST_F(SongImage, PatternsArePackedCellForCell) {
    ASSERT_EQ(image_->size(), imageSize);
    uint32_t at = 60 + headerSize;
    for (int p = 0; p < storedPatterns; ++p) {
        EXPECT_EQ(u32(at), 9u) << "pattern " << p << " header length";
        uint32_t rows = u16(at + 5);
        EXPECT_GE(rows, 1u);
        EXPECT_LE(rows, 256u);
        uint32_t cursor = at + 9;
        for (uint32_t cell = 0; cell < rows * channelCount; ++cell) {
            uint32_t first = u8(cursor++);
            // An unpacked cell is read as if all five flags were set: its first byte was the note,
            // then come the instrument and three more bytes. Bits 0x04, 0x08 and 0x10 each skip
            // one byte.
            uint32_t flags = (first & 0x80) ? first : 0x1F;
            uint32_t note = (first & 0x80) ? 0 : first;
            if ((first & 0x80) && (flags & 0x01)) note = u8(cursor++);
            uint32_t instrument = (flags & 0x02) ? u8(cursor++) : 0;
            cursor += std::popcount(flags & 0x1Cu);
            // XM notes run up to 97, where 97 is the key-off. Instrument 0 means the cell names
            // none.
            EXPECT_LE(note, 97u) << "pattern " << p << " cell " << cell;
            EXPECT_LE(instrument, static_cast<uint32_t>(instrumentCount)) << "pattern " << p << " cell " << cell;
        }
        at = cursor;
    }
    EXPECT_EQ(at, patternsEnd());
}

// Instruments follow the last pattern, each made of its header, one 40-byte sample header and that
// sample's data.
TEST_F(SongImage, InstrumentsPutEverySampleAreaWhereTheBakingWritesIt) {
    ASSERT_EQ(image_->size(), imageSize);
    uint32_t at = patternsEnd();
    size_t area = 0;
    for (int instrument = 1; instrument <= instrumentCount; ++instrument) {
        SCOPED_TRACE("instrument " + std::to_string(instrument));
        uint32_t size = u32(at);
        if (instrument == 1) {
            EXPECT_GE(size, instrumentHeaderSize) << "instrument 1's header absorbs the slack";
        } else {
            EXPECT_EQ(size, instrumentHeaderSize);
        }
        // These fields sit at XM's instrument-header offsets: the sample count at 27, the
        // sample-header size at 29, the 96-entry keymap from 33, and the volume and panning
        // envelope point counts at 225 and 226. An all-zero keymap sends every note to sample 0.
        EXPECT_EQ(u16(at + 27), 1u) << "one sample";
        EXPECT_EQ(u32(at + 29), sampleHeaderSize);
        for (uint32_t k = 0; k < 96; ++k) EXPECT_EQ(u8(at + 33 + k), 0u) << "keymap entry " << k;
        EXPECT_LE(u8(at + 225), 12u);
        EXPECT_LE(u8(at + 226), 12u);

        // The sample header is found by the declared size, not by 243, so a larger first header
        // moves instrument 1's data.
        uint32_t sample = at + size;
        uint32_t lengthBytes = u32(sample);
        uint32_t loopStart = u32(sample + 4);
        uint32_t loopLength = u32(sample + 8);
        uint32_t type = u8(sample + 14);
        EXPECT_LE(u8(sample + 12), 64u) << "volume";
        uint32_t data = sample + sampleHeaderSize;
        if (instrument == emptyInstrument) {
            EXPECT_EQ(lengthBytes, 0u);
        } else {
            ASSERT_LT(area, sampleAreas.size());
            const SampleArea& expected = sampleAreas[area++];
            EXPECT_EQ(expected.instrument, instrument);
            EXPECT_EQ(data, expected.offset);
            EXPECT_EQ(lengthBytes, 2 * expected.frames);
            // Lengths and loop points are in bytes. With 16-bit data each frame takes two, so loop
            // bounds must be even to land on frames, and the loop must end within the sample.
            EXPECT_EQ(type & 0x10u, 0x10u) << "16-bit data";
            if (type & 0x03u) {
                EXPECT_EQ(loopStart % 2, 0u);
                EXPECT_EQ(loopLength % 2, 0u);
                EXPECT_GT(loopLength, 0u);
                EXPECT_LE(loopStart + loopLength, lengthBytes);
            }
            bool zeros = std::all_of(image_->begin() + data, image_->begin() + data + lengthBytes,
                                     [](uint8_t b) { return b == 0; });
            EXPECT_TRUE(zeros) << "the sample area is left for the program to fill";
        }
        // An empty sample adds no bytes, so the next instrument header follows straight after the
        // sample header.
        at = data + lengthBytes;
    }
    EXPECT_EQ(area, sampleAreas.size());
    EXPECT_EQ(at, imageSize) << "the last sample area ends the image";
}

}  // namespace

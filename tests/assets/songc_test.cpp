// The song compiler: cell text, arrangement of tracks into patterns, packing,
// and the layout checks that must fail loudly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/songc/cell_text.h"
#include "tools/songc/song_parser.h"
#include "tools/songc/xm_image.h"

namespace qz5m::songc {
namespace {

// Splits on single spaces and drops the empty pieces that repeated or trailing spaces leave. For
// "C-4  01" the second space at index 4 makes a zero-length piece that is skipped, giving {"C-4",
// "01"}; stepping past the end of the text ends the loop.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The expected Cell is brace-initialized in the order the loop below compares: note, instrument,
// volume, effect, param.
struct CellCase {
    const char* text;
    Cell expected;
};

TEST(SongcCellText, ReadsTrackerNotation) {
    // Notes count from C-0 = 1, twelve to an octave, so C-4 = 4 * 12 + 1 = 49 and B-7 = 96. A
    // volume vN is stored as 0x10 + N, so v40 gives 0x38 and v64 gives 0x50; each other volume
    // letter or sign takes its own high nibble above its digit, so D2 is 0x82 and M5 is 0xF5.
    // Effect letters count on from the digits (A = 10, E = 14, F = 15, R = 27), and the last two
    // characters are the hex parameter.
    const CellCase cases[] = {
        {"C-4 01 v40 A0F", {49, 1, 0x38, 10, 0x0F}},
        {"C#4", {50, 0, 0, 0, 0}},
        {"C-0", {1, 0, 0, 0, 0}},
        {"B-7 16", {96, 16, 0, 0, 0}},
        {"off", {keyOffNote, 0, 0, 0, 0}},
        {"... .. .. 037", {0, 0, 0, 0, 0x37}},
        {"... .. v0 F82", {0, 0, 0x10, 15, 0x82}},
        {"... .. v64 R13", {0, 0, 0x50, 27, 0x13}},
        {"... .. v0", {0, 0, 0x10, 0, 0}},
        {"A-3 02 -3", {46, 2, 0x63, 0, 0}},
        {"A-3 02 +F", {46, 2, 0x7F, 0, 0}},
        {"... .. D2", {0, 0, 0x82, 0, 0}},
        {"... .. U2", {0, 0, 0x92, 0, 0}},
        {"... .. S4", {0, 0, 0xA4, 0, 0}},
        {"... .. V8", {0, 0, 0xB8, 0, 0}},
        {"... .. PC", {0, 0, 0xCC, 0, 0}},
        {"... .. L1", {0, 0, 0xD1, 0, 0}},
        {"... .. R1", {0, 0, 0xE1, 0, 0}},
        {"... .. M5", {0, 0, 0xF5, 0, 0}},
        {"G-2 .. .. EC3", {32, 0, 0, 14, 0xC3}},
    };
    // SCOPED_TRACE names the source text in any failure reported inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Cell cell = parseCell(words(c.text), 0);
        EXPECT_EQ(cell.note, c.expected.note);
        EXPECT_EQ(cell.instrument, c.expected.instrument);
        EXPECT_EQ(cell.volume, c.expected.volume);
        EXPECT_EQ(cell.effect, c.expected.effect);
        EXPECT_EQ(cell.param, c.expected.param);
    }
}

TEST(SongcCellText, RefusesWhatIsNotACell) {
    // Each text breaks one rule the accepted cases keep: a note letter outside A to G, an octave
    // past 7, a separator other than - or #, instrument 00, a one-digit instrument, a volume above
    // 64, an unknown volume letter, two-character effects where accepted ones have three, and a
    // fifth word.
    for (const char* text : {"H-4", "C-8", "C+4", "C-4 00", "C-4 1", "C-4 01 v65", "C-4 01 X3", "C-4 01 .. G4",
                             "C-4 01 .. A0", "C-4 01 .. ... extra"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseCell(words(text), 0), std::invalid_argument);
    }
}

TEST(SongcPacking, UsesTheShortestFormOfEachCell) {
    PatternSpec pattern;
    pattern.rows = 1;
    // Five cells in a single row, one per packed form the expectation checks.
    pattern.cells = {Cell{}, Cell{49, 0, 0, 0, 0}, Cell{49, 1, 0x50, 10, 0x0F}, Cell{0, 0, 0, 0, 0x37},
                     Cell{keyOffNote, 0, 0, 0, 0}};
    // The first byte of a packed cell has its top bit set and one bit per field that follows (bit
    // 0 note, bit 4 param). An empty cell is the lone 0x80, a bare note is 0x81 49, a lone param
    // is 0x90 0x37 and key-off is 0x81 97. The cell with all five fields is written as five raw
    // bytes, one fewer than a flag byte plus fields.
    std::vector<uint8_t> expected = {0x80, 0x81, 49, 49, 1, 0x50, 10, 0x0F, 0x90, 0x37, 0x81, 97};
    EXPECT_EQ(packPattern(pattern), expected);
}

// A two-instrument, two-channel song whose layout fits exactly: instrument
// 1's data at 2000 (10 frames), instrument 2's right after its headers.
std::string tinySong(const std::string& body, uint32_t secondOffset = 2303, uint32_t image = 2313) {
    // The header is 11 lines, so body lines are numbered from 12 in any SourceError. The defaults
    // fit together: instrument 2's 5 frames of 16-bit data take 10 bytes, and 2303 + 10 = 2313,
    // the image size; the layout test traces how 2303 follows from instrument 1's data at 2000.
    return "song \"t\"\nchannels 2\nimage " + std::to_string(image) +
           "\norder 0\ninstrument 1 \"a\"\n data 2000 10\nend\ninstrument 2 \"b\"\n data " +
           std::to_string(secondOffset) + " 5\n loop forward 1 3\nend\n" + body;
}

TEST(SongcArrangement, PlacesTracksTransposedShiftedAndRepeated) {
    // Placement syntax as used here: +N transposes by semitones, @R starts at row R, :xN plays the
    // track N times back to back, :vN forces volume and :iN forces instrument. A hits line puts
    // its note on each non-dot character, and a digit also gives an accent volume. Channel 1's
    // t+2@1:x2 thus covers rows 1 to 4, with D-4 at 1 and 3 and key-off at 2 and 4.
    SongSpec song = parseSong(tinySong(
        "track t 2\n 0 C-4 01 .. 301\n 1 off\nend\n"
        "track h 4\n hits x.8. C-5 02\nend\n"
        "pattern 0 \"p\" 8\n 1 t+2@1:x2\n 2 h:v20 h@4:i01\nend\n"));
    const PatternSpec& p = song.patterns.at(0);
    // Cells are row-major with two channels per row; channels count from 1 in the source but from
    // 0 in this index.
    auto at = [&](int row, int channel) { return p.cells[row * 2 + channel]; };
    EXPECT_TRUE(at(0, 0).empty());
    EXPECT_EQ(at(1, 0).note, 51);  // D-4
    EXPECT_EQ(at(1, 0).effect, 3);
    EXPECT_EQ(at(2, 0).note, keyOffNote);
    EXPECT_EQ(at(3, 0).note, 51);
    EXPECT_EQ(at(4, 0).note, keyOffNote);
    EXPECT_EQ(at(0, 1).volume, 0x10 + 20);  // forced volume
    EXPECT_EQ(at(2, 1).volume, 0x10 + 20);  // forced over the accent
    EXPECT_EQ(at(4, 1).instrument, 1);      // forced instrument
    EXPECT_EQ(at(6, 1).volume, 0x10 + 36);  // accent 8: (8 + 1) * 4
    EXPECT_TRUE(at(5, 1).empty());
}

TEST(SongcArrangement, DelaysAnEchoWithinItsSpan) {
    // :d2 rotates the track two rows within each copy's span rather than pushing notes past it. In
    // the 4-row span row 0 moves to 2 and row 3 wraps to 1, and the second copy repeats that at 6
    // and 5. The forced v16 lands only on the cell that carries an instrument.
    SongSpec song = parseSong(tinySong(
        "track t 4\n 0 C-4 01\n 3 E-4\nend\n"
        "pattern 0 \"p\" 8\n 1 t:d2v16x2\nend\n"));
    const PatternSpec& p = song.patterns.at(0);
    std::vector<int> notes;
    for (int row = 0; row < 8; ++row) notes.push_back(p.cells[row * 2].note);
    EXPECT_EQ(notes, (std::vector<int>{0, 53, 49, 0, 0, 53, 49, 0}));
    EXPECT_EQ(p.cells[1 * 2].volume, 0) << "a note without instrument keeps the channel's volume";
    EXPECT_EQ(p.cells[2 * 2].volume, 0x10 + 16);
}

TEST(SongcArrangement, GivesTheFirstNoteAnInstrumentForItsAttack) {
    // Neither track note names an instrument; :a02 gives the first one played instrument 2 and
    // leaves later ones without.
    SongSpec song = parseSong(tinySong("track t 4\n 1 C-4\n 3 E-4\nend\npattern 0 \"p\" 4\n 1 t:a02\nend\n"));
    const PatternSpec& p = song.patterns.at(0);
    EXPECT_EQ(p.cells[1 * 2].instrument, 2);
    EXPECT_EQ(p.cells[3 * 2].instrument, 0);
}

TEST(SongcArrangement, CopiesAnEarlierPatternAndReplacesWholeChannels) {
    // Pattern 1 starts as a copy of pattern 0 ("like 0"). Its placement line for channel 1
    // replaces that whole channel, while channel 2 keeps its copy except for the single cell set
    // by "cell 2 0".
    SongSpec song = parseSong(tinySong(
        "track t 1\n 0 C-4 01\nend\n"
        "pattern 0 \"a\" 4\n 1 t t@2\n 2 t@1\nend\n"
        "pattern 1 \"b\" 4 like 0\n 1 t@3\n cell 2 0 E-4 02\nend\n"
        "order 0 1\n"));
    const PatternSpec& b = song.patterns.at(1);
    EXPECT_TRUE(b.cells[0 * 2].empty()) << "channel 1 was replaced";
    EXPECT_EQ(b.cells[3 * 2].note, 49);
    EXPECT_EQ(b.cells[1 * 2 + 1].note, 49) << "channel 2 was copied";
    EXPECT_EQ(b.cells[0 * 2 + 1].note, 53);
}

struct ErrorCase {
    const char* body;
    int line;  // of the error, counted in the whole tiny song (11 lines before the body)
};

TEST(SongcErrors, NameTheLineAtFault) {
    // Each body fails on exactly one line: an unknown track name, a track row past its length, a
    // transposition past B-7, a track placed so it runs past the pattern's last row, a hit
    // character that is neither dot, x nor digit, a pattern 1 header, an instrument envelope line,
    // and an order line. The error must carry that line number.
    const ErrorCase cases[] = {
        {"pattern 0 \"p\" 4\n 1 nosuch\nend\n", 13},
        {"track t 2\n 2 C-4\nend\n", 13},
        {"track t 1\n 0 C-7 01\nend\npattern 0 \"p\" 4\n 1 t+12\nend\n", 16},
        {"track t 4\n 0 C-4\nend\npattern 0 \"p\" 4\n 1 t@1\nend\n", 16},
        {"track t 4\n hits x..y C-4\nend\n", 13},
        {"pattern 1 \"p\" 4\nend\n", 12},
        {"instrument 3 \"c\"\n data 1 1\n volenv 0,64 0,10\nend\n", 14},
        {"order 3\n", 12},
        // Modifier numbers beyond any pattern's rows: one too long for an
        // int stopped the compiler, one whose repeat overflowed the rows.
        {"track t 1\n 0 C-4 01\nend\npattern 0 \"p\" 4\n 1 t:x99999999999\nend\n", 16},
        {"track t 256\n 0 C-4 01\nend\npattern 0 \"p\" 4\n 1 t:x16777216\nend\n", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            parseSong(tinySong(c.body));
            // Any exception other than SourceError escapes the catch and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& error) {
            EXPECT_EQ(error.line(), c.line) << error.what();
        }
    }
}

TEST(SongcLayout, WritesTheDeclaredLayoutExactly) {
    // A two-row pattern with a single C-4 01 on channel 1.
    SongSpec song = parseSong(tinySong("track t 1\n 0 C-4 01\nend\npattern 0 \"p\" 2\n 1 t\nend\n"));
    ImageReport report;
    std::vector<uint8_t> image = writeXmImage(song, report);
    ASSERT_EQ(image.size(), 2313u);
    EXPECT_EQ(report.patternsEnd, 60u + 276u + 9u + 6u);  // cells: 3 + 1, 1 + 1 bytes
    // Instrument 1's header is sized so that it and its 40-byte sample header end exactly at 2000,
    // where its data was declared: 2000 - 40 - 351 = 1609 bytes.
    EXPECT_EQ(report.firstInstrumentHeaderSize, 2000u - 40u - report.patternsEnd);
    // Instrument 2's header follows instrument 1's 20 bytes of data (10 frames of 16-bit), so it
    // starts at 2020.
    uint32_t second = report.patternsEnd + report.firstInstrumentHeaderSize + 40 + 20;
    EXPECT_EQ(image[second], 243);
    // The sample header sits right after the 243-byte instrument header, at 2263, and its 40 bytes
    // end at 2303, the offset declared for instrument 2's data.
    uint32_t sampleHeader = second + 243;
    EXPECT_EQ(image[sampleHeader], 10);           // 5 frames, 10 bytes
    EXPECT_EQ(image[sampleHeader + 4], 2);        // loop start in bytes
    EXPECT_EQ(image[sampleHeader + 8], 6);        // loop length in bytes
    EXPECT_EQ(image[sampleHeader + 14], 0x11);    // 16-bit, forward loop
}

TEST(SongcLayout, FailsWhenTheLayoutCannotComeOutExact) {
    const char* pattern = "track t 1\n 0 C-4 01\nend\npattern 0 \"p\" 2\n 1 t\nend\n";
    ImageReport report;
    // Instrument 2's data declared one byte off.
    EXPECT_THROW(writeXmImage(parseSong(tinySong(pattern, 2304, 2314)), report), LayoutError);
    // The image declared one byte longer than it comes out.
    EXPECT_THROW(writeXmImage(parseSong(tinySong(pattern, 2303, 2314)), report), LayoutError);
    // Patterns too large to leave instrument 1 a full header before 2000:
    // three times 256 empty rows of two channels, 512 bytes each.
    std::string big;
    // Each empty 256-row pattern takes 9 + 512 bytes, so the three end at 60 + 276 + 3 * 521 =
    // 1899. That leaves 2000 - 40 - 1899 = 61 bytes for instrument 1's header.
    for (int p = 0; p < 3; ++p) big += "pattern " + std::to_string(p) + " \"p\" 256\nend\n";
    EXPECT_THROW(writeXmImage(parseSong(tinySong(big)), report), LayoutError);
}

}  // namespace
}  // namespace qz5m::songc

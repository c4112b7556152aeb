// The header facts the tools read themselves: name, writer, stored patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song_header.h"
#include "terminal.h"
#include "tests/support/xm_builder.h"

namespace qz5m::tools {
namespace {

TEST(SongHeader, ReadsNameAndStoredPatternsAndCleansTheText)
{
    std::vector<uint8_t> bytes = test::XmBuilder().name("  tune\x01 one   ").pattern(4, {}).pattern(4, {}).xm();
    const SongHeader header = readSongHeader(bytes);
    EXPECT_TRUE(header.isXm);
    EXPECT_EQ(header.name, "  tune? one");
    EXPECT_EQ(header.storedPatterns, 2);

    const std::vector<uint8_t> shortBytes(bytes.begin(), bytes.begin() + 40);
    const SongHeader partial = readSongHeader(shortBytes);
    EXPECT_TRUE(partial.isXm);
    EXPECT_EQ(partial.storedPatterns, -1);

    bytes[0] = 'e';
    EXPECT_FALSE(readSongHeader(bytes).isXm);
    EXPECT_FALSE(readSongHeader({}).isXm);
}

// Text quoted from an input goes to a terminal without its control bytes.
TEST(Printable, KeepsCharactersAndShowsEveryOtherByteAsAQuestionMark)
{
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain text ~", "plain text ~"},
        {"\x1b]0;TITLE\x07", "?]0;TITLE?"},         // would retitle the window
        {"tab\tnew\nline\r\x7f", "tab?new?line??"},
        {"\xc3\xbc" "ber \xe2\x82\xac \xf0\x9f\x8e\xb5", "\xc3\xbc" "ber \xe2\x82\xac \xf0\x9f\x8e\xb5"},  // UTF-8 stays
        {"\xc2\x9b" "31m", "??31m"},                 // C1 control (CSI) in UTF-8
        {"\xc0\xaf \xed\xa0\x80 \xe2\x82", "?? ??? ??"},  // overlong, surrogate, cut short
        {"\xff\x80", "??"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace qz5m::tools

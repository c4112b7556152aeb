// The header facts the tools read themselves: name, writer, stored patterns.
#include <gtest/gtest.h>

#include <vector>

#include "song_header.h"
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

}  // namespace
}  // namespace qz5m::tools

// --solo and --mute lists: 1-based channels and ranges.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "channel_list.h"

namespace qz5m::tools {
namespace {

// Channel N is bit N-1 of the set, so "1,3-5,8" sets bits 0, 2, 3, 4 and 7, which is 0b1001'1101,
// and "32" sets the top bit of the 32.
TEST(ChannelList, ReadsChannelsAndRanges)
{
    const struct {
        const char* text;
        uint32_t set;
    } cases[] = {
        {"1", 0b1},           {"1,3-5,8", 0b1001'1101}, {"32", 0x8000'0000u},
        {"1-32", 0xFFFF'FFFFu}, {"4-4", 0b1000},         {"2,2,1-2", 0b11},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<uint32_t> set = parseChannelList(c.text, error);
        ASSERT_TRUE(set) << c.text << ": " << error;
        EXPECT_EQ(*set, c.set) << c.text;
        // Writing the set back for 32 channels gives the text as typed, except where the text was
        // not the shortest spelling: repeats and overlaps merge ("2,2,1-2" becomes "1-2") and a
        // range of one channel is written as that channel ("4-4" becomes "4").
        EXPECT_EQ(formatChannelList(*set, 32), std::string(c.text == std::string("2,2,1-2") ? "1-2"
                                                           : c.text == std::string("4-4")   ? "4"
                                                                                            : c.text))
            << "written back";
    }
}

TEST(ChannelList, RefusesWhatIsNoChannel)
{
    // Each text breaks one rule: nothing at all, a channel outside 1 to 32, an empty item before
    // or after a comma, a range running backwards, a letter, a missing range end, a sign, a space,
    // a range of three parts, or a number too big to read.
    for (const char* text : {"", "0", "33", "1,", ",1", "5-3", "a", "1-", "-2", "1 2", "+1", "1-2-3", "999999999999"}) {
        std::string error;
        EXPECT_FALSE(parseChannelList(text, error)) << text;
        EXPECT_NE(error.find("is not a channel"), std::string::npos) << error;
    }
}

TEST(ChannelList, SoloAndMuteCombineAndAreCheckedAgainstTheSong)
{
    ChannelSelection selection;
    EXPECT_EQ(selection.muted(), 0u);
    selection.solo = 0b0111;
    selection.mute = 0b0010;
    // Heard is solo without mute, 0b0111 & ~0b0010 = 0b0101 (channels 1 and 3), so every other bit
    // of the 32 is muted.
    EXPECT_EQ(selection.muted(), ~uint32_t{0b0101});
    EXPECT_EQ(checkChannelSelection(selection, 3), "");
    // Solo names channel 3, which a song of 2 channels lacks, so the selection is refused against
    // it while it passes for 3.
    EXPECT_EQ(checkChannelSelection(selection, 2), "channel 3 does not exist: the song has 2 channels");
    // Limited to 6 channels, the muted bits are channels 2, 4, 5 and 6, and 4 to 6 are written as
    // one range.
    EXPECT_EQ(formatChannelList(selection.muted(), 6), "2,4-6");

    // A selection that leaves nothing to hear would only make silence.
    const struct {
        // No value means no solo: every channel is heard unless muted.
        std::optional<uint32_t> solo;
        uint32_t mute;
        int channels;
        std::string problem;
    } cases[] = {
        {0b1, 0b1, 6, "--solo and --mute leave no channel to hear: the song has 6 channels"},
        {std::nullopt, 0b111111, 6, "--mute leaves no channel to hear: the song has 6 channels"},
        {std::nullopt, ~0u, 32, "--mute leaves no channel to hear: the song has 32 channels"},
        {std::nullopt, 0b11111, 6, ""},
        {0b100000, 0, 6, ""},
        {~0u >> 1, 0, 32, ""},
    };
    // The braces fill ChannelSelection in field order, solo first and then mute; the last three
    // cases each leave at least one channel heard (channel 6, channel 6, channels 1 to 31).
    for (const auto& c : cases)
        EXPECT_EQ(checkChannelSelection(ChannelSelection{c.solo, c.mute}, c.channels), c.problem) << c.problem;
}

}  // namespace
}  // namespace qz5m::tools

// Songs of every format through the API: the format reported in a struct
// that says its own size, and a MOD that plays, seeks and mutes as an XM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "qz5m/qz5m.h"
#include "tests/support/mod_builder.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

// Builds an eight-channel MOD whose single pattern is listed twice in the order list. It has one
// note on row 0 of the first channel and one on row 16 of the sixth, both using a 64-byte
// square-wave sample.
std::vector<uint8_t> smallMod()
{
    ModSample tone;
    for (int i = 0; i < 64; ++i)
        tone.data.push_back(static_cast<int8_t>(i < 32 ? 60 : -60));
    // Loops the first 32 bytes of the sample, so each note keeps sounding instead of ending after
    // one pass.
    tone.loop(0, 32);
    return ModBuilder()
        .signature("8CHN")
        .channels(8)
        .order({0, 0})
        .pattern({{0, 0, {428, 1, 0, 0}}, {16, 5, {214, 1, 0, 0}}})
        .sample(tone)
        .bytes();
}

TEST(LibraryFormats, FormatInfoSaysFormatAndVariantWithinTheCallersSize)
{
    const std::vector<uint8_t> mod = smallMod();
    qz5m_player* player = nullptr;
    ASSERT_EQ(qz5m_open_memory(mod.data(), mod.size(), 44100, nullptr, &player), QZ5M_OK);
    qz5m_format_info info{};
    info.size = sizeof info;
    ASSERT_EQ(qz5m_get_format(player, &info), QZ5M_OK);
    EXPECT_STREQ(info.format, "MOD");
    EXPECT_STREQ(info.variant, "8CHN");
    EXPECT_STREQ(info.description, "MOD (8CHN)");

    // A caller whose struct ends before description gets it left alone.
    qz5m_format_info older{};
    // The caller's struct now ends just before description, so qz5m_get_format must fill format
    // but leave description and anything after it unwritten.
    older.size = offsetof(qz5m_format_info, description);
    const char* untouched = "untouched";
    older.description = untouched;
    ASSERT_EQ(qz5m_get_format(player, &older), QZ5M_OK);
    EXPECT_STREQ(older.format, "MOD");
    EXPECT_EQ(older.description, untouched);
    qz5m_format_info tooSmall{};
    // A size that covers only the size field itself is refused as an argument error.
    tooSmall.size = sizeof(size_t);
    EXPECT_EQ(qz5m_get_format(player, &tooSmall), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_get_format(nullptr, &info), QZ5M_ERROR_ARGUMENT);

    qz5m_song_info song{};
    ASSERT_EQ(qz5m_get_song_info(player, &song), QZ5M_OK);
    EXPECT_EQ(song.channels, 8);
    EXPECT_EQ(song.linear_frequencies, 0);
    qz5m_close(player);

    // A plain XM has no variant, so the description is just the format name.
    const std::vector<uint8_t> xm = XmBuilder().pattern(4, {}).xm();
    ASSERT_EQ(qz5m_open_memory(xm.data(), xm.size(), 44100, nullptr, &player), QZ5M_OK);
    // info.size still holds the full sizeof info set earlier, so the reused struct gets every
    // field.
    ASSERT_EQ(qz5m_get_format(player, &info), QZ5M_OK);
    EXPECT_STREQ(info.format, "XM");
    EXPECT_STREQ(info.variant, "");
    EXPECT_STREQ(info.description, "XM");
    qz5m_close(player);
}

TEST(LibraryFormats, AModRendersSeeksAndMutesAsAnXm)
{
    const std::vector<uint8_t> mod = smallMod();
    qz5m_player* player = nullptr;
    ASSERT_EQ(qz5m_open_memory(mod.data(), mod.size(), 44100, nullptr, &player), QZ5M_OK);
    int64_t frames = 0;
    ASSERT_EQ(qz5m_get_pass_length(player, &frames, nullptr, nullptr), QZ5M_OK);
    // 882 frames per tick is 44100 × 2.5 / 125. Two orders × 64 rows × 6 ticks × 882 gives 677376
    // frames.
    EXPECT_EQ(frames, 2 * 64 * 6 * 882);  // two order entries at speed 6, 125 BPM
    std::vector<int16_t> whole(2 * 20000);
    int rendered = 0;
    ASSERT_EQ(qz5m_render_s16(player, whole.data(), 20000, &rendered), QZ5M_OK);
    EXPECT_EQ(rendered, 20000);
    // Channel 1 is panned hard left: the right output is silent until
    // channel 6 (right) starts at row 16.
    long left = 0, right = 0;
    // Frames are interleaved left and right. All 20000 frames lie before row 16, which starts at
    // frame 16 × 6 × 882 = 84672.
    for (int f = 0; f < 20000; ++f) {
        left += std::abs(whole[2 * f]);
        right += std::abs(whole[2 * f + 1]);
    }
    EXPECT_GT(left, 0);
    EXPECT_EQ(right, 0);

    // Seeking to frame 10000 must give bit-for-bit the second half of the continuous render above.
    ASSERT_EQ(qz5m_seek_frame(player, 10000), QZ5M_OK);
    std::vector<int16_t> again(2 * 10000);
    ASSERT_EQ(qz5m_render_s16(player, again.data(), 10000, &rendered), QZ5M_OK);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), whole.begin() + 2 * 10000));

    // With only channel 6 heard, the first 10000 frames come before its note and must be all zero,
    // so channel 1 is silenced.
    ASSERT_EQ(qz5m_solo_channel(player, 6), QZ5M_OK);
    ASSERT_EQ(qz5m_seek_frame(player, 0), QZ5M_OK);
    ASSERT_EQ(qz5m_render_s16(player, again.data(), 10000, &rendered), QZ5M_OK);
    EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](int16_t v) { return v == 0; }));
    qz5m_close(player);
}

}  // namespace
}  // namespace qz5m::test

// The C API against the engine it wraps: the same bytes as an offline
// render whatever the call sizes, seeks that land on the exact frame, the
// end of a pass, positions, mutes, the synthesizer, and every argument
// checked.
#include "qz5m/qz5m.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mixer/offline_render.h"
#include "module/xm_loader.h"
#include "sequencer/song_pass.h"
#include "synth/bake.h"
#include "synth/program_table.h"
#include "synth/random_sequence.h"
#include "synth/sample_render.h"
#include "tests/support/realistic_song.h"
#include "tests/support/temp_file.h"
#include "tests/support/xm_builder.h"

namespace qz5m {
namespace {

using test::CellAt;
using test::InstrumentSpec;
using test::SampleSpec;
using test::XmBuilder;

struct PlayerDeleter {
    // Closing goes through the C API, so a PlayerPtr releases its player even when an ASSERT
    // leaves the test early.
    void operator()(qz5m_player* player) const { qz5m_close(player); }
};
using PlayerPtr = std::unique_ptr<qz5m_player, PlayerDeleter>;

PlayerPtr open(const std::vector<uint8_t>& xm, int rate = QZ5M_DEFAULT_RATE)
{
    qz5m_player* player = nullptr;
    // A failed open is recorded as a failure but is not fatal. The frame arithmetic in these tests
    // (882 frames a tick, seconds as frame / 44100) assumes the default rate is 44100.
    EXPECT_EQ(qz5m_open_memory(xm.data(), xm.size(), rate, nullptr, &player), QZ5M_OK);
    return PlayerPtr(player);
}

// What the engine renders offline (as qz5m-render does), frames long.
std::vector<int16_t> offline(const std::vector<uint8_t>& xm, int64_t frames)
{
    song::Module* module = song::loadModuleFromMemory(xm.data(), xm.size());
    EXPECT_NE(module, nullptr);
    std::vector<int16_t> out;
    {
        // The player is built on the module and lives in its own scope, so it is destroyed before
        // the module is released.
        mix::Player player(module);
        mix::renderOffline(player, frames, [&](const int16_t* samples, int32_t count) {
            // The callback gets interleaved stereo, count frames at a time, hence 2 * count
            // values.
            out.insert(out.end(), samples, samples + 2 * static_cast<size_t>(count));
        });
    }
    song::releaseModule(module);
    return out;
}

// Renders everything in calls of the given sizes (cycled) until the end or
// the limit.
std::vector<int16_t> renderAll(qz5m_player* player, std::vector<int> sizes, int64_t limit)
{
    std::vector<int16_t> out;
    std::vector<int16_t> buffer;
    // Sizes cycle, and the last call is cut to what the limit still allows. With sizes {1000, 7}
    // and a limit of 1500, the calls ask for 1000, 7 and 493.
    for (size_t k = 0; static_cast<int64_t>(out.size() / 2) < limit; ++k) {
        const int frames = static_cast<int>(std::min<int64_t>(sizes[k % sizes.size()], limit - int64_t(out.size() / 2)));
        // Filling with 12345 first makes any frame the library leaves unwritten show up in the
        // comparisons.
        buffer.assign(2 * static_cast<size_t>(frames), 12345);
        int rendered = -1;
        EXPECT_EQ(qz5m_render_s16(player, buffer.data(), frames, &rendered), QZ5M_OK);
        out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * rendered);
        // After the end, the rest of the buffer is silence.
        for (size_t i = 2 * static_cast<size_t>(rendered); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0);
        // A call that renders fewer frames than asked marks the song's end and stops the loop.
        if (rendered < frames)
            break;
    }
    return out;
}

// A 4-channel song that ends where it jumps back: speed 6 at 125 BPM (882
// frames a tick, 5292 a row), orders 0, 1, 2 of 8-row patterns, and at the
// last row a jump back to order 1.
XmBuilder shortSong()
{
    XmBuilder builder;
    // At 44100 Hz, one tick at 125 BPM is 44100 * 2.5 / 125 = 882 frames. Cells are given as {row,
    // channel, {note, instrument, volume, effect, param}}. Effect 0x0B with parameter 1 on the
    // last row of the third pattern jumps back to order 1.
    builder.channels(4).speed(6).bpm(125).linearFrequencies(true).order({0, 1, 2});
    builder.pattern(8, {{0, 0, {49, 1, 0, 0, 0}}, {2, 1, {56, 2, 0, 0, 0}}, {4, 2, {61, 3, 0, 0, 0}}});
    builder.pattern(8, {{0, 0, {51, 1, 0, 0, 0}}, {3, 3, {44, 4, 0, 0, 0}}});
    builder.pattern(8, {{1, 1, {53, 2, 0x30, 0, 0}}, {7, 0, {0, 0, 0, 0x0B, 1}}});
    for (int period : {40, 64, 90, 126}) {
        std::vector<int> frames(4000);
        for (int k = 0; k < 4000; ++k)
            frames[static_cast<size_t>(k)] = (k % period) < period / 2 ? 9000 : -9000;
        builder.instrument(
            InstrumentSpec::withSample(SampleSpec::sixteenBitFrames(frames).loop(test::fileLoopForward, 0, 4000)));
    }
    return builder;
}

constexpr int64_t framesPerTick = 882;
// A row at speed 6 is 6 * 882 = 5292 frames.
constexpr int64_t framesPerRow = 6 * framesPerTick;

TEST(LibraryRender, GivesTheOfflineRendersBytesWhateverTheCallSizes)
{
    // Six seconds are rendered offline once, then compared with the C API under several call-size
    // patterns, including a cycle of uneven sizes whose call boundaries fall on ever-changing
    // frames.
    const std::vector<uint8_t> xm = test::realisticSongBuilder().xm();
    const int64_t frames = 44100 * 6;
    const std::vector<int16_t> expected = offline(xm, frames);
    for (const std::vector<int>& sizes : {std::vector<int>{884}, {1}, {4096}, {1000, 7, 3333, 884, 885}}) {
        if (sizes == std::vector<int>{1})
            continue;  // one frame at a time is covered below on a shorter stretch
        PlayerPtr player = open(xm);
        EXPECT_EQ(renderAll(player.get(), sizes, frames), expected) << "call size " << sizes[0];
    }
    PlayerPtr player = open(xm);
    const std::vector<int16_t> single = renderAll(player.get(), {1}, 20000);
    // 20000 frames are 40000 interleaved values, the matching prefix of the offline render.
    EXPECT_EQ(single, std::vector<int16_t>(expected.begin(), expected.begin() + 40000));
}

TEST(LibraryRender, FloatsAreTheSameSoundBeforeRounding)
{
    const std::vector<uint8_t> xm = test::realisticSongBuilder().xm();
    PlayerPtr ints = open(xm);
    PlayerPtr floats = open(xm);
    std::vector<int16_t> s16(2 * 5000);
    std::vector<float> f32(2 * 5000);
    // Two players on the same song, one asked for int16 and one for float, must stay in step over
    // 20 calls of 5000 frames. A float scaled by 32768, clamped to the int16 range and rounded to
    // the nearest integer (ties to even under the default mode) must equal the int16 value: 0.5
    // maps to 16384, and 1.0 clamps to 32767.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(qz5m_render_s16(ints.get(), s16.data(), 5000, nullptr), QZ5M_OK);
        ASSERT_EQ(qz5m_render_f32(floats.get(), f32.data(), 5000, nullptr), QZ5M_OK);
        for (size_t i = 0; i < s16.size(); ++i) {
            const float rounded = std::nearbyint(std::clamp(f32[i] * 32768.0f, -32768.0f, 32767.0f));
            ASSERT_EQ(static_cast<int16_t>(rounded), s16[i]) << "value " << i << " of round " << round;
        }
    }
}

TEST(LibraryRender, EndsAfterOnePassAtTheFrameTheOfflineMeasureGives)
{
    const std::vector<uint8_t> xm = shortSong().xm();
    PlayerPtr player = open(xm);
    // Half a second in, the pass is measured: the playback goes on undisturbed.
    std::vector<int16_t> all = renderAll(player.get(), {1000}, 22050);
    int64_t passFrames = -1;
    double passSeconds = -1;
    int capped = -1;
    ASSERT_EQ(qz5m_get_pass_length(player.get(), &passFrames, &passSeconds, &capped), QZ5M_OK);
    // Orders 0, 1, 2 (8 rows each), then the jump returns to order 1.
    EXPECT_EQ(passFrames, 24 * framesPerRow);
    EXPECT_DOUBLE_EQ(passSeconds, 24 * framesPerRow / 44100.0);
    EXPECT_EQ(capped, 0);
    // The limit of 100 rows lies far past the pass, so the loop stops at the song's end. The
    // joined output must equal an offline render of exactly passFrames frames.
    const std::vector<int16_t> rest = renderAll(player.get(), {1000}, 100 * framesPerRow);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(static_cast<int64_t>(all.size() / 2), passFrames);
    EXPECT_EQ(all, offline(xm, passFrames));
    qz5m_position position;
    ASSERT_EQ(qz5m_get_position(player.get(), &position), QZ5M_OK);
    EXPECT_TRUE(position.ended);
    EXPECT_EQ(position.pass, 1);
    int rendered = -1;
    int16_t buffer[8];
    // Once ended, a render call still returns OK, but with zero frames.
    EXPECT_EQ(qz5m_render_s16(player.get(), buffer, 4, &rendered), QZ5M_OK);
    EXPECT_EQ(rendered, 0);
}

TEST(LibraryRender, RepeatsPlayFromTheReturnAndForeverNeverEnds)
{
    const std::vector<uint8_t> xm = shortSong().xm();
    const int64_t pass = 24 * framesPerRow;
    const int64_t later = 16 * framesPerRow;  // orders 1 and 2 again
    struct Case {
        int repeats;
        int64_t frames;
    };
    // Without repeats the song stops at its first jump back. Each repeat adds the 16 rows of
    // orders 1 and 2, played again from the jump's target.
    for (const Case c : {Case{0, pass}, Case{1, pass + later}, Case{3, pass + 3 * later}}) {
        PlayerPtr player = open(xm);
        ASSERT_EQ(qz5m_set_repeats(player.get(), c.repeats), QZ5M_OK);
        const std::vector<int16_t> all = renderAll(player.get(), {4410}, 100 * framesPerRow);
        EXPECT_EQ(static_cast<int64_t>(all.size() / 2), c.frames) << c.repeats << " repeats";
        if (c.repeats == 1) {
            // The offline render, given this many frames, plays on through the jump and must match
            // one repeat.
            EXPECT_EQ(all, offline(xm, c.frames));
        }
    }
    PlayerPtr player = open(xm);
    ASSERT_EQ(qz5m_set_repeats(player.get(), QZ5M_REPEAT_FOREVER), QZ5M_OK);
    // With QZ5M_REPEAT_FOREVER the player is still playing after five full passes.
    EXPECT_EQ(static_cast<int64_t>(renderAll(player.get(), {4410}, 5 * pass).size() / 2), 5 * pass);
    EXPECT_EQ(qz5m_set_repeats(player.get(), -2), QZ5M_ERROR_ARGUMENT);
}

TEST(LibrarySeek, WhatFollowsIsWhatARenderFromTheStartGives)
{
    const std::vector<uint8_t> xm = test::realisticSongBuilder().xm();
    const int64_t total = 44100 * 8;
    const std::vector<int16_t> expected = offline(xm, total);
    PlayerPtr player = open(xm);
    // Forward within a block, across blocks, onto a tick, and backwards.
    for (const int64_t target : {int64_t{0}, int64_t{1}, int64_t{883}, int64_t{884}, int64_t{885}, framesPerTick,
                                 framesPerRow - 1, int64_t{44100 * 5 + 17}, int64_t{12345}, int64_t{44100 * 7}}) {
        ASSERT_EQ(qz5m_seek_frame(player.get(), target), QZ5M_OK);
        qz5m_position position;
        ASSERT_EQ(qz5m_get_position(player.get(), &position), QZ5M_OK);
        // The reported frame is the target exactly, not a block or tick rounded from it.
        EXPECT_EQ(position.frame, target);
        std::vector<int16_t> got(2 * 3000);
        ASSERT_EQ(qz5m_render_s16(player.get(), got.data(), 3000, nullptr), QZ5M_OK);
        const auto from = expected.begin() + 2 * target;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), from)) << "seek to frame " << target;
    }
    EXPECT_EQ(qz5m_seek_frame(player.get(), -1), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_seek_seconds(player.get(), -0.5), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_seek_seconds(player.get(), NAN), QZ5M_ERROR_ARGUMENT);
    // A huge but finite time is a position error rather than an argument error.
    EXPECT_EQ(qz5m_seek_seconds(player.get(), 1e12), QZ5M_ERROR_POSITION);
}

TEST(LibrarySeek, PastTheEndLeavesTheSongEnded)
{
    PlayerPtr player = open(shortSong().xm());
    // An hour lies far past the 2.88-second pass, yet the seek succeeds and leaves the player
    // ended.
    ASSERT_EQ(qz5m_seek_seconds(player.get(), 3600.0), QZ5M_OK);
    qz5m_position position;
    ASSERT_EQ(qz5m_get_position(player.get(), &position), QZ5M_OK);
    EXPECT_TRUE(position.ended);
    int rendered = -1;
    int16_t buffer[2];
    ASSERT_EQ(qz5m_render_s16(player.get(), buffer, 1, &rendered), QZ5M_OK);
    EXPECT_EQ(rendered, 0);
    // And back to the start, playing again.
    ASSERT_EQ(qz5m_seek_frame(player.get(), 0), QZ5M_OK);
    ASSERT_EQ(qz5m_render_s16(player.get(), buffer, 1, &rendered), QZ5M_OK);
    EXPECT_EQ(rendered, 1);
}

TEST(LibraryPosition, NamesTheRowAndTickOfTheNextFrame)
{
    PlayerPtr player = open(shortSong().xm());
    struct Case {
        int64_t frame;
        int order, pattern, row, tick;
    };
    // The position names where the next frame to render falls: frame 881 is still tick 0, and 882
    // starts tick 1. Frame 8 * 5292 + 2 * 882 is tick 2 of order 1's first row, and 17 rows in is
    // row 1 of order 2.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {framesPerTick - 1, 0, 0, 0, 0},
        {framesPerTick, 0, 0, 0, 1},
        {framesPerRow - 1, 0, 0, 0, 5},
        {framesPerRow, 0, 0, 1, 0},
        {8 * framesPerRow + 2 * framesPerTick, 1, 1, 0, 2},
        {17 * framesPerRow, 2, 2, 1, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(qz5m_seek_frame(player.get(), c.frame), QZ5M_OK);
        qz5m_position p;
        ASSERT_EQ(qz5m_get_position(player.get(), &p), QZ5M_OK);
        EXPECT_EQ((std::vector<int>{p.order, p.pattern, p.row, p.tick}),
                  (std::vector<int>{c.order, c.pattern, c.row, c.tick}))
            << "frame " << c.frame;
        EXPECT_DOUBLE_EQ(p.seconds, c.frame / 44100.0);
    }
    // Rendering up to a row's first frame, in odd call sizes, lands there too.
    PlayerPtr rendered = open(shortSong().xm());
    // 15876 frames in calls of 333 and 1000 end exactly on row 3's first frame.
    renderAll(rendered.get(), {333, 1000}, 3 * framesPerRow);
    qz5m_position p;
    ASSERT_EQ(qz5m_get_position(rendered.get(), &p), QZ5M_OK);
    EXPECT_EQ((std::vector<int64_t>{p.order, p.row, p.tick, p.frame}), (std::vector<int64_t>{0, 3, 0, 3 * framesPerRow}));
}

TEST(LibraryPosition, SetPositionPlaysTheRowAskedForFromTheNextBlockComputed)
{
    PlayerPtr player = open(shortSong().xm());
    std::vector<int16_t> buffer(2 * 884);
    // The first block is out, the second computed: the move comes with the third.
    ASSERT_EQ(qz5m_render_s16(player.get(), buffer.data(), 884, nullptr), QZ5M_OK);
    ASSERT_EQ(qz5m_set_position(player.get(), 1, 5), QZ5M_OK);
    ASSERT_EQ(qz5m_render_s16(player.get(), buffer.data(), 884, nullptr), QZ5M_OK);
    qz5m_position p;
    ASSERT_EQ(qz5m_get_position(player.get(), &p), QZ5M_OK);
    EXPECT_EQ((std::vector<int>{p.order, p.pattern, p.row, p.tick}), (std::vector<int>{1, 1, 5, 0}));
    // The second call plays the block computed before the move, so the player reports 1768 = 2 *
    // 884 at order 1, row 5, tick 0.
    EXPECT_EQ(p.frame, 1768);
    // Rows 5..7 of order 1, order 2, the jump back to order 1 and its rows
    // 0..4: the pass counts from the row moved to, and ends on coming back.
    const std::vector<int16_t> rest = renderAll(player.get(), {2000}, 100 * framesPerRow);
    // 3 rows of order 1, 8 of order 2 and, after the jump, 5 of order 1 make 16 rows.
    EXPECT_EQ(static_cast<int64_t>(rest.size() / 2), 16 * framesPerRow);

    struct Bad {
        int order, row;
    };
    // Orders run 0 to 2 and rows 0 to 7, so -1, 3 and 8 are position errors.
    for (const Bad b : {Bad{-1, 0}, Bad{3, 0}, Bad{0, -1}, Bad{0, 8}})
        EXPECT_EQ(qz5m_set_position(player.get(), b.order, b.row), QZ5M_ERROR_POSITION) << b.order << ":" << b.row;
}

TEST(LibraryMute, SoloAndMuteChooseWhatIsHeard)
{
    const std::vector<uint8_t> xm = shortSong().xm();
    // Each variant renders the first second on a fresh player after its own setup.
    auto firstSecond = [&](auto setUp) {
        PlayerPtr player = open(xm);
        setUp(player.get());
        return renderAll(player.get(), {4410}, 44100);
    };
    const auto all = firstSecond([](qz5m_player*) {});
    const auto none = firstSecond([](qz5m_player* p) { EXPECT_EQ(qz5m_set_muted(p, 0xF), QZ5M_OK); });
    const auto solo = firstSecond([](qz5m_player* p) { EXPECT_EQ(qz5m_solo_channel(p, 2), QZ5M_OK); });
    const auto muted = firstSecond([](qz5m_player* p) {
        for (int c : {1, 3, 4})
            EXPECT_EQ(qz5m_mute_channel(p, c, 1), QZ5M_OK);
        // The mask has one bit per channel, channel c at bit c - 1, so muting 1, 3 and 4 gives
        // 0b1101. Likewise 0xF mutes all four, which must give exact silence.
        EXPECT_EQ(qz5m_muted(p), 0xDu);
    });
    EXPECT_EQ(none, std::vector<int16_t>(all.size(), 0));
    EXPECT_NE(solo, all);
    EXPECT_NE(solo, none);
    // Soloing channel 2 must equal muting the other three, and must differ from both the full mix
    // and silence.
    EXPECT_EQ(solo, muted);
    PlayerPtr player = open(xm);
    // Channels are numbered 1 to 4 here, so 0 and 5 are refused.
    EXPECT_EQ(qz5m_mute_channel(player.get(), 0, 1), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_mute_channel(player.get(), 5, 1), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_solo_channel(player.get(), 5), QZ5M_ERROR_ARGUMENT);
}

TEST(LibrarySong, InfoAndNamesAreSafeToPrint)
{
    InstrumentSpec lead = InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({0, 1000, 0, -1000}));
    // Control characters (tab, ESC, BEL) and the invalid UTF-8 byte 0xFF each come back as '?'.
    // The valid two-byte é is kept.
    lead.name = "lead\x1b]0;x\a";
    lead.samples[0].name = "saw \xc3\xa9t\xff";
    lead.samples.push_back(SampleSpec::sixteenBitFrames({0, 1}));
    lead.samples[1].name = "second";
    const std::vector<uint8_t> xm = XmBuilder()
                                        .name("tune\ttab")
                                        .channels(3)
                                        .speed(4)
                                        .bpm(140)
                                        .order({1, 0})
                                        .pattern(16, {})
                                        .pattern(32, {})
                                        .instrument(lead)
                                        .xm();
    PlayerPtr player = open(xm, 48000);
    qz5m_song_info info;
    ASSERT_EQ(qz5m_get_song_info(player.get(), &info), QZ5M_OK);
    EXPECT_STREQ(info.name, "tune?tab");
    EXPECT_EQ((std::vector<int>{info.channels, info.patterns, info.instruments, info.samples, info.song_length,
                                info.speed, info.bpm, info.rate}),
              (std::vector<int>{3, 2, 1, 2, 2, 4, 140, 48000}));
    // Instruments and samples are indexed from 0 in these calls, and out-of-range indices give
    // nullptr or -1.
    EXPECT_STREQ(qz5m_instrument_name(player.get(), 0), "lead?]0;x?");
    EXPECT_STREQ(qz5m_sample_name(player.get(), 0, 0), "saw \xc3\xa9t?");
    EXPECT_STREQ(qz5m_sample_name(player.get(), 0, 1), "second");
    EXPECT_EQ(qz5m_instrument_samples(player.get(), 0), 2);
    EXPECT_EQ(qz5m_order_pattern(player.get(), 0), 1);
    EXPECT_EQ(qz5m_pattern_rows(player.get(), 1), 32);
    // One pass at 48 kHz: 48 rows of 4 ticks of 48000 * 2.5 / 140 frames.
    int64_t passFrames = 0;
    ASSERT_EQ(qz5m_get_pass_length(player.get(), &passFrames, nullptr, nullptr), QZ5M_OK);
    // The order {1, 0} plays 32 + 16 rows of 4 ticks each. A tick is 48000 * 2.5 / 140 frames,
    // which the integer arithmetic floors to 857.
    EXPECT_EQ(passFrames, 48 * 4 * (48000 * 5 / 2 / 140));
    EXPECT_EQ(qz5m_instrument_name(player.get(), 1), nullptr);
    EXPECT_EQ(qz5m_sample_name(player.get(), 0, 2), nullptr);
    EXPECT_EQ(qz5m_sample_name(player.get(), -1, 0), nullptr);
    EXPECT_EQ(qz5m_order_pattern(player.get(), 2), -1);
    EXPECT_EQ(qz5m_pattern_rows(player.get(), 2), -1);
    EXPECT_EQ(qz5m_instrument_samples(player.get(), 1), -1);
}

TEST(LibraryOpen, RefusalsAndRepairsAreReadable)
{
    qz5m_report* report = qz5m_report_create();
    ASSERT_NE(report, nullptr);
    // The player pointer starts as a non-null value so the test can see that a failed open resets
    // it to nullptr.
    qz5m_player* player = reinterpret_cast<qz5m_player*>(1);
    const char garbage[] = "not a song at all";
    EXPECT_EQ(qz5m_open_memory(garbage, sizeof garbage, 44100, report, &player), QZ5M_ERROR_SONG);
    EXPECT_EQ(player, nullptr);
    EXPECT_STREQ(qz5m_report_refusal(report), "the file is not a song in a format played here (XM or MOD)");

    std::vector<uint8_t> cut = shortSong().xm();
    cut.resize(cut.size() - 100);
    // The same report is reused: a successful open clears the earlier refusal to an empty string
    // and lists its repairs. For a file cut 100 bytes short, a repair mentions "early".
    ASSERT_EQ(qz5m_open_memory(cut.data(), cut.size(), 44100, report, &player), QZ5M_OK);
    EXPECT_STREQ(qz5m_report_refusal(report), "");
    ASSERT_GE(qz5m_report_repair_count(report), 1);
    EXPECT_NE(std::string(qz5m_report_repair(report, 0)).find("early"), std::string::npos);
    // The repair at index count is one past the last and gives nullptr.
    EXPECT_EQ(qz5m_report_repair(report, qz5m_report_repair_count(report)), nullptr);
    qz5m_close(player);

    EXPECT_EQ(qz5m_open_file("/nonexistent/tune.xm", 44100, report, &player), QZ5M_ERROR_FILE);
    EXPECT_EQ(player, nullptr);
    EXPECT_STREQ(qz5m_report_refusal(report), "cannot open '/nonexistent/tune.xm': No such file or directory");
    qz5m_report_destroy(report);

    const std::vector<uint8_t> xm = shortSong().xm();
    // Rates from 8000 to 192000 inclusive are accepted and render full buffers; 0, negatives, 7999
    // and 192001 are refused.
    for (const int rate : {0, 7999, 192001, -44100})
        EXPECT_EQ(qz5m_open_memory(xm.data(), xm.size(), rate, nullptr, &player), QZ5M_ERROR_RATE) << rate;
    for (const int rate : {8000, 192000}) {
        ASSERT_EQ(qz5m_open_memory(xm.data(), xm.size(), rate, nullptr, &player), QZ5M_OK) << rate;
        std::vector<float> buffer(2 * 10000);
        int rendered = 0;
        EXPECT_EQ(qz5m_render_f32(player, buffer.data(), 10000, &rendered), QZ5M_OK);
        EXPECT_EQ(rendered, 10000);
        qz5m_close(player);
    }
}

TEST(LibraryOpen, AFileReadWholeLikeMemory)
{
    const std::vector<uint8_t> xm = shortSong().xm();
    const test::TempFile file(xm, ".xm");
    qz5m_player* fromFile = nullptr;
    ASSERT_EQ(qz5m_open_file(file.path(), 44100, nullptr, &fromFile), QZ5M_OK);
    // The file-opened player is wrapped in a PlayerPtr so it is closed on any exit. Its output
    // must match the same bytes opened from memory.
    PlayerPtr owned(fromFile);
    PlayerPtr fromMemory = open(xm);
    EXPECT_EQ(renderAll(fromFile, {4096}, 30000), renderAll(fromMemory.get(), {4096}, 30000));
}

TEST(LibraryArguments, NullsAndBadSizesAreRefusedNeverFollowed)
{
    qz5m_player* none = nullptr;
    qz5m_song_info info;
    qz5m_position position;
    int16_t s16[4];
    float f32[4];
    int16_t* samples = nullptr;
    size_t length = 0;
    const uint8_t* bytes = nullptr;
    // Null data with size 10 is an argument error, but null data with size 0 is a song error
    // further below.
    EXPECT_EQ(qz5m_open_memory(nullptr, 10, 44100, nullptr, &none), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_open_memory("x", 1, 44100, nullptr, nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_open_memory(nullptr, 0, 44100, nullptr, &none), QZ5M_ERROR_SONG);
    EXPECT_EQ(qz5m_open_file(nullptr, 44100, nullptr, &none), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_open_builtin(44100, nullptr, nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_get_song_info(nullptr, &info), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_get_pass_length(nullptr, nullptr, nullptr, nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_render_s16(nullptr, s16, 2, nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_render_f32(nullptr, f32, 2, nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_get_position(nullptr, &position), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_seek_frame(nullptr, 0), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_set_position(nullptr, 0, 0), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_set_repeats(nullptr, 0), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_set_muted(nullptr, 0), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_muted(nullptr), 0u);
    EXPECT_EQ(qz5m_instrument_name(nullptr, 0), nullptr);
    // Out-of-range builtin indices and null out-pointers are argument errors, while a byte string
    // that is not a valid program is a program error.
    EXPECT_EQ(qz5m_synth_builtin(15, &samples, &length, nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_synth_builtin(-1, &samples, &length, nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_synth_builtin(0, nullptr, &length, nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_synth_program(nullptr, 4, &samples, &length), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_synth_program("\x01", 1, &samples, &length), QZ5M_ERROR_PROGRAM);
    EXPECT_EQ(qz5m_synth_builtin_program(15, &bytes, &length), QZ5M_ERROR_ARGUMENT);
    EXPECT_STREQ(qz5m_report_refusal(nullptr), "");
    EXPECT_EQ(qz5m_report_repair(nullptr, 0), nullptr);
    // Even an unknown status value gets a non-empty message.
    EXPECT_STRNE(qz5m_status_message(static_cast<qz5m_status>(99)), "");
    // Close, destroy and free must all accept null.
    qz5m_close(nullptr);
    qz5m_report_destroy(nullptr);
    qz5m_free(nullptr);

    PlayerPtr player = open(shortSong().xm());
    EXPECT_EQ(qz5m_render_s16(player.get(), nullptr, 2, nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_render_s16(player.get(), s16, -1, nullptr), QZ5M_ERROR_ARGUMENT);
    // A null buffer is accepted when zero frames are asked for.
    EXPECT_EQ(qz5m_render_f32(player.get(), nullptr, 0, nullptr), QZ5M_OK);
    EXPECT_EQ(qz5m_get_song_info(player.get(), nullptr), QZ5M_ERROR_ARGUMENT);
    EXPECT_EQ(qz5m_version(), QZ5M_VERSION);
}

TEST(LibrarySynth, BuiltinProgramsGiveTheBakedSamples)
{
    // The bake's own sequence: every program in order on one random sequence.
    synth::RandomSequence random;
    // The expected samples for program k are rendered after programs 0 to k-1 have drawn from the
    // same sequence. qz5m_synth_builtin must match that bake, and the instrument it reports must
    // match the baked table. Each result is freed with qz5m_free.
    for (int k = 0; k < synth::bakedProgramCount; ++k) {
        const auto expected = synth::renderProgramPcm(synth::synthProgramTable[static_cast<size_t>(k)], random);
        int16_t* samples = nullptr;
        size_t length = 0;
        int instrument = 0;
        ASSERT_EQ(qz5m_synth_builtin(k, &samples, &length, &instrument), QZ5M_OK) << k;
        EXPECT_EQ(instrument, synth::bakedInstrumentTable[static_cast<size_t>(k)]);
        ASSERT_EQ(length, expected.size()) << "program " << k;
        EXPECT_EQ(std::memcmp(samples, expected.data(), length * sizeof(int16_t)), 0) << "program " << k;
        qz5m_free(samples);
    }
    // A program given as bytes runs on a fresh sequence, as the first does.
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    // Program 0 comes first in the bake, so it too ran on a fresh sequence. Running its bytes
    // through qz5m_synth_program must therefore give the same samples as builtin 0.
    ASSERT_EQ(qz5m_synth_builtin_program(0, &bytes, &size), QZ5M_OK);
    int16_t* fromBytes = nullptr;
    int16_t* builtin = nullptr;
    size_t a = 0, b = 0;
    ASSERT_EQ(qz5m_synth_program(bytes, size, &fromBytes, &a), QZ5M_OK);
    ASSERT_EQ(qz5m_synth_builtin(0, &builtin, &b, nullptr), QZ5M_OK);
    ASSERT_EQ(a, b);
    EXPECT_EQ(std::memcmp(fromBytes, builtin, a * sizeof(int16_t)), 0);
    qz5m_free(fromBytes);
    qz5m_free(builtin);
}

#ifdef QZ5M_SONG_IMAGE
TEST(LibraryBuiltin, IsTheProgramsSongBakedAsTheProgramBakesIt)
{
    // This test is built only when QZ5M_SONG_IMAGE names the song image file. The image read from
    // disk passes through bakeSongImage before the offline render, and four seconds of the
    // built-in player in 1024-frame calls must equal it.
    std::ifstream file(QZ5M_SONG_IMAGE, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.empty());
    synth::bakeSongImage(image);
    qz5m_player* player = nullptr;
    ASSERT_EQ(qz5m_open_builtin(44100, nullptr, &player), QZ5M_OK);
    PlayerPtr owned(player);
    qz5m_song_info info;
    ASSERT_EQ(qz5m_get_song_info(player, &info), QZ5M_OK);
    EXPECT_STREQ(info.name, "zerith");
    const int64_t frames = 44100 * 4;
    EXPECT_EQ(renderAll(player, {1024}, frames), offline(image, frames));
}
#endif

// Players share nothing: two songs on two threads give what each gives alone.
TEST(LibraryThreads, TwoPlayersAtOnceGiveWhatEachGivesAlone)
{
    // Each song is first rendered alone in 512-frame calls, then both at once on two threads with
    // call sizes of 300 and 511. The test checks that the output matches in both cases.
    const std::vector<uint8_t> songs[] = {test::realisticSongBuilder().xm(), shortSong().xm()};
    const int64_t frames = 44100 * 3;
    std::vector<int16_t> alone[2];
    for (int k = 0; k < 2; ++k) {
        PlayerPtr player = open(songs[k]);
        alone[k] = renderAll(player.get(), {512}, frames);
    }
    std::vector<int16_t> together[2];
    std::thread threads[2];
    for (int k = 0; k < 2; ++k)
        threads[k] = std::thread([&, k] {
            qz5m_player* player = nullptr;
            if (qz5m_open_memory(songs[k].data(), songs[k].size(), 44100, nullptr, &player) != QZ5M_OK)
                return;
            together[k] = renderAll(player, {300 + 211 * k}, frames);
            qz5m_close(player);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
}

}  // namespace
}  // namespace qz5m

// The program's own song, as start-up makes it: the embedded image baked
// with the synthesized samples, then loaded through the resource stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mixer/offline_render.h"
#include "module/song.h"
#include "module/music_resource.h"
#include "module/xm_loader.h"
#include "synth/bake.h"
#include "synth/music_bake.h"

namespace {

using qz5m::song::Module;

constexpr int emptyInstrumentIndex = 9;  // instrument 10
constexpr std::array<uint32_t, 16> sampleFrames{19968, 16896, 8704, 8704,  8704,  8704,  16896, 16896,
                                                21504, 0,     32768, 83456, 96256, 83456, 32768, 75264};

class BakedSong : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qz5m::synth::bakeSongSamples();
        module_ = qz5m::song::loadMusic();
    }
    static void TearDownTestSuite() {
        qz5m::song::freeModule(module_);
        module_ = nullptr;
    }
    static Module* module_;
};
Module* BakedSong::module_ = nullptr;

TEST_F(BakedSong, LoadsWithTheSongsFixedFields) {
    ASSERT_NE(module_, nullptr);
    EXPECT_EQ(module_, qz5m::song::currentModule());
    EXPECT_EQ(module_->songLength, 28);
    EXPECT_EQ(module_->channelCount, 22);
    EXPECT_EQ(module_->instrumentCount, 16);
    EXPECT_EQ(module_->defaultSpeed, 6);
    EXPECT_EQ(module_->defaultBpm, 130);
    EXPECT_EQ(module_->flags & qz5m::song::linearFrequencies, qz5m::song::linearFrequencies);
    EXPECT_EQ(module_->usedPatternCount, 27);
    EXPECT_EQ(module_->patternSlotCount, 27);
}

TEST_F(BakedSong, PlaysPatternTwentySixAsFourEmptyBars) {
    ASSERT_NE(module_, nullptr);
    const auto& missing = module_->patterns[26];
    ASSERT_EQ(missing.rowCount, 64);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(missing.cells);
    EXPECT_TRUE(std::all_of(bytes, bytes + 64 * 22 * sizeof(qz5m::song::NoteCell), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::count(module_->orderTable, module_->orderTable + 28, 26) > 0);
}

// Every sample area received its program's sound: a sample the baking put
// anywhere else would load silent (or break the headers around it).
TEST_F(BakedSong, EverySampleCarriesItsSynthesizedSound) {
    ASSERT_NE(module_, nullptr);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i + 1));
        const auto& instrument = module_->instruments[i];
        ASSERT_EQ(instrument.sampleCount, 1);
        const auto* sample = instrument.samples[0];
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->length, sampleFrames[i]);
        if (i == emptyInstrumentIndex) {
            EXPECT_EQ(sample->data, nullptr);
            continue;
        }
        ASSERT_NE(sample->data, nullptr);
        int peak = 0;
        for (uint32_t f = 0; f < sample->length; ++f) peak = std::max(peak, std::abs(int{sample->data[f]}));
        EXPECT_GT(peak, 4000);
    }
}

struct Level {
    int peak = 0;
    int64_t clamped = 0;  // samples at either end of the 16-bit range
    double rms = 0;       // in 16-bit units
    int64_t samples = 0;
};

Level measure(const std::vector<int16_t>& samples, size_t from) {
    Level level;
    double power = 0;
    for (size_t i = from; i < samples.size(); ++i) {
        int value = samples[i];
        level.peak = std::max(level.peak, std::abs(value));
        level.clamped += (value == 32767 || value == -32768) ? 1 : 0;
        power += double(value) * value;
    }
    level.samples = static_cast<int64_t>(samples.size() - from);
    level.rms = level.samples ? std::sqrt(power / level.samples) : 0;
    return level;
}

std::vector<int16_t> render(Module* module, int64_t frames) {
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * 2);
    qz5m::mix::Player player(module);
    bool started = qz5m::mix::renderOffline(
        player, frames, [&](const int16_t* samples, int32_t count) { out.insert(out.end(), samples, samples + 2 * count); },
        2);
    EXPECT_TRUE(started);
    return out;
}

double dbfs(double value) { return 20.0 * std::log10(value / 32768.0); }

constexpr int64_t framesPerRow = 6 * 848;  // speed 6, 130 BPM at 44,100 Hz
// One pass: 28 order entries of 64 rows, but the two of the empty pattern
// 26 are entered at row 48 (one bar each).
constexpr int64_t songRows = 26 * 64 + 2 * 16;

TEST_F(BakedSong, FirstSecondsThroughTheVirtualDeviceAreNeitherSilentNorClamped) {
    ASSERT_NE(module_, nullptr);
    std::vector<int16_t> out = render(module_, 6 * 44100);
    ASSERT_EQ(out.size(), 6u * 44100 * 2);
    Level level = measure(out, 3 * 44100 * 2);  // the last three seconds
    EXPECT_GT(level.rms, 1000.0) << "the intro's pad and arpeggio sound";
    EXPECT_EQ(level.clamped, 0);
}

// The whole piece, once through: peak at or below -1 dBFS, nothing clamped
// by the conversion to 16 bits, RMS between -18 and -14 dBFS.
TEST_F(BakedSong, WholePieceKeepsItsLevel) {
    ASSERT_NE(module_, nullptr);
    std::vector<int16_t> out = render(module_, songRows * framesPerRow);
    Level level = measure(out, 0);
    EXPECT_EQ(level.clamped, 0);
    EXPECT_LE(dbfs(level.peak), -1.0) << "peak " << level.peak;
    EXPECT_GE(dbfs(level.rms), -19.0);
    EXPECT_LE(dbfs(level.rms), -14.0);
    std::printf("[ level    ] peak %.2f dBFS, RMS %.2f dBFS over %.1f s\n", dbfs(level.peak), dbfs(level.rms),
                level.samples / 2 / 44100.0);
}

}  // namespace

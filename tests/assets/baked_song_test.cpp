// The program's own song, as start-up makes it: the embedded image baked
// with the synthesized samples, then loaded through the resource stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "module/song.h"
#include "module/xm_loader.h"
#include "synth/bake.h"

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

}  // namespace

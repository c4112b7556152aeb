// The start-up bake on a resource of the song's size: the fifteen sample
// areas receive the programs' delta-coded results, in place, and every
// other byte keeps its value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/resource.h"
#include "song_image_pattern.h"
#include "synth/bake.h"
#include "synth/music_bake.h"
#include "synth/program_table.h"
#include "synth/sample_render.h"

namespace qz5m::synth {
namespace {

constexpr int32_t songImageSize = 1116557;

TEST(BakeSongSamples, WritesEverySampleAreaOfTheResourceInPlaceAndNothingElse)
{
    const platform::ResourceBytes song = platform::findResource("music", 150);
    ASSERT_NE(song.base, nullptr);
    ASSERT_EQ(song.size, songImageSize);

    bakeSongSamples();

    RandomSequence random;  // as every bake draws them
    std::vector<bool> inside(songImageSize, false);
    for (int k = 0; k < bakedProgramCount; ++k) {
        const HeapArray<int16_t> pcm = renderProgramPcm(synthProgramTable[k], random);
        const uint32_t offset = sampleOffsetTable[k];
        uint16_t sum = 0;
        for (std::size_t j = 0; j < pcm.size(); ++j) {
            const std::size_t at = offset + 2 * j;
            sum = static_cast<uint16_t>(sum + (song.base[at] | (song.base[at + 1] << 8)));
            ASSERT_EQ(static_cast<int16_t>(sum), pcm[j]) << "instrument " << bakedInstrumentTable[k] << " sample " << j;
            inside[at] = inside[at + 1] = true;
        }
    }
    for (int32_t i = 0; i < songImageSize; ++i) {
        if (!inside[i]) {
            ASSERT_EQ(song.base[i], testing::songImagePattern(i)) << "byte " << i;
        }
    }
}

}  // namespace
}  // namespace qz5m::synth

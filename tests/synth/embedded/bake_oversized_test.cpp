// The start-up bake on a resource larger than its work copy: not the image
// the programs were made for, so it is left exactly as it is.
#include <gtest/gtest.h>

#include "platform/resource.h"
#include "song_image_pattern.h"
#include "synth/bake.h"
#include "synth/music_bake.h"

namespace qz5m::synth {
namespace {

TEST(BakeSongSamples, LeavesAResourceLargerThanTheWorkCopyUntouched)
{
    const platform::ResourceBytes song = platform::findResource("music", 150);
    ASSERT_NE(song.base, nullptr);
    ASSERT_EQ(song.size, songWorkCopySize + 1);
    bakeSongSamples();
    for (int32_t i = 0; i < song.size; ++i) {
        ASSERT_EQ(song.base[i], testing::songImagePattern(i)) << "byte " << i;
    }
}

}  // namespace
}  // namespace qz5m::synth

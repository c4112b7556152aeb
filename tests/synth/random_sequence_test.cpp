// The noise's random numbers: the C library's own sequence for a program
// that never seeds it, kept by each bake so that nothing drawn elsewhere
// moves it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "synth/bake.h"
#include "synth/program_table.h"
#include "synth/random_sequence.h"

namespace qz5m::synth {
namespace {

TEST(RandomSequence, IsTheCLibrarysSequenceFromItsFirstValue)
{
    std::srand(1);  // as a program that never seeds it starts
    RandomSequence random;
    for (int i = 0; i < 200000; ++i) {
        const int expected = std::rand();
        ASSERT_EQ(random.next(), expected) << "value " << i;
    }
    EXPECT_EQ(RandomSequence::largest, RAND_MAX);
}

TEST(RandomSequence, EveryBakeStartsAfreshWhateverDrewBetween)
{
    std::vector<uint8_t> first(songWorkCopySize);
    bakeSongImage(first);
    std::srand(12345);
    for (int i = 0; i < 1000; ++i)
        (void)std::rand();
    std::vector<uint8_t> second(songWorkCopySize);
    bakeSongImage(second);
    EXPECT_TRUE(first == second);
    EXPECT_FALSE(first == std::vector<uint8_t>(songWorkCopySize));
}

}  // namespace
}  // namespace qz5m::synth

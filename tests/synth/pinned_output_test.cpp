// Pins every bit of the fifteen instruments. The hashes were taken once
// from a plain run (full slot bank, full-capacity buffers, no caching) and
// agree with a separate line-by-line model of the steps, so any
// optimisation that changes a single bit fails here.
//
// The noise instruments (2 to 8) depend on the C library's rand sequence;
// these values hold for glibc. All depend on its sin, cos and pow, and glibc
// picks the variant of those by processor: the pins were taken with its FMA
// variants, which other processors do not run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "synth/program_table.h"
#include "synth/sample_render.h"
#include "synth/synth_machine.h"

namespace qz5m::synth {
namespace {

uint64_t fnv1a(const void* data, std::size_t size, uint64_t hash = 0xcbf29ce484222325ull)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }
    return hash;
}

struct Pin {
    int instrument;
    uint64_t floatHash;  // the program's float result, bit for bit
    uint64_t pcmHash;    // the converted 16-bit samples
};

constexpr Pin pins[bakedProgramCount] = {
    {1, 0x013b8d9270022418ull, 0x684b124c632a94dbull},
    {2, 0x221d4a9efa2cd3c2ull, 0xb405cb2e526f03cfull},
    {3, 0x7559caba915b4aa9ull, 0xb87cdfd82f74ceb7ull},
    {4, 0xe76705cc10e8de96ull, 0x83477a59a9a9170dull},
    {5, 0xb2b157fec0a5e5a8ull, 0x15096d16be459e87ull},
    {6, 0xdf75c54fa2dfaa00ull, 0x7aea3de6755daab6ull},
    {7, 0xf1f43d9f38d21b91ull, 0x715a4216e84ea6f6ull},
    {8, 0x09ed6ed43f6e1544ull, 0xa147517e62a13fa2ull},
    {9, 0x057fecde6827ffb6ull, 0x44eaad459324241cull},
    {11, 0x7ea46f13bfe4286dull, 0x686ffb6e14ca4687ull},
    {12, 0xeb3a2d90f0c60cb5ull, 0x68ef9ff8b0ecae3cull},
    {13, 0xf59f7532b23ac855ull, 0x7f787d6020595110ull},
    {14, 0xee390d3c2b993b7eull, 0x91e977d3cb7ed921ull},
    {15, 0xe0f12c2ec3a13d25ull, 0x7071e3822447449aull},
    {16, 0xe91ed133dc79bd3eull, 0x4a0a9f8cbfafeac0ull},
};

TEST(PinnedOutput, EveryInstrumentIsBitIdenticalToTheReferenceRun)
{
#if defined(__x86_64__) && defined(__GLIBC__)
    if (!__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "pins hold for glibc's FMA math variants; this processor runs others";
#else
    GTEST_SKIP() << "pins hold for glibc's math and rand on x86-64";
#endif
    // One random sequence through the fifteen, as the bake draws it.
    RandomSequence random;
    for (int k = 0; k < bakedProgramCount; ++k) {
        const SynthResult result = runSynthProgram(synthProgramTable[k], random);
        const uint64_t floatHash = fnv1a(result.outputBuffer.data(), sizeof(float) * result.resultLength);
        uint64_t pcmHash = 0xcbf29ce484222325ull;
        for (int32_t j = 0; j < result.resultLength; ++j) {
            const int16_t value = convertSample(result.outputBuffer[j]);
            pcmHash = fnv1a(&value, sizeof value, pcmHash);
        }
        ASSERT_EQ(bakedInstrumentTable[k], pins[k].instrument);
        EXPECT_EQ(result.resultLength, 512 * (synthProgramTable[k][0] | (synthProgramTable[k][1] << 8)));
        EXPECT_EQ(floatHash, pins[k].floatHash) << "instrument " << pins[k].instrument;
        EXPECT_EQ(pcmHash, pins[k].pcmHash) << "instrument " << pins[k].instrument;
    }
}

}  // namespace
}  // namespace qz5m::synth

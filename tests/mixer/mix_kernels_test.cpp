// The processor's own loops against the portable ones: the same bits for
// every run, whatever its length, step, direction and gains, and the same
// samples from every conversion. (Where the processor has no variant of its
// own the two are the same loops.)
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/mix_kernels.h"
#if defined(__x86_64__) && !defined(_WIN32)
#include "mixer/x86/mix_kernels_avx2.h"
#include "mixer/x86/mix_kernels_avx512.h"
#endif

namespace qz5m::mix {
namespace {

// The chosen loops, and every other variant this processor can run.
std::vector<const MixKernels*> processorVariants()
{
    std::vector<const MixKernels*> variants = {&mixKernels()};
#if defined(__x86_64__) && !defined(_WIN32)
    if (__builtin_cpu_supports("avx2"))
        variants.push_back(&avx2MixKernels());
    if (__builtin_cpu_supports("avx512f"))
        variants.push_back(&avx512MixKernels());
#endif
    return variants;
}

TEST(MixKernels, ProcessorVariantGivesThePortableBits)
{
  for (const MixKernels* variant : processorVariants()) {
    const MixKernels& fast = *variant;
    const MixKernels& plain = portableMixKernels();
    std::mt19937 rng(7);
    std::vector<int16_t> data(50000);
    for (auto& d : data)
        d = static_cast<int16_t>(rng());
    for (int run = 0; run < 400; ++run) {
        const int32_t count = static_cast<int32_t>(rng() % 300);
        const bool backward = run % 2 == 1;
        const uint64_t step = (uint64_t{rng() % 4} << 32) | rng();
        const uint64_t delta = backward ? 0 - (step + (step & 1)) : step & ~uint64_t{1};
        // Start where count frames stay inside the data either way.
        const uint64_t first = ((uint64_t{backward ? 48000u : 10u}) << 32 | rng()) & ~uint64_t{1};
        std::vector<float> a(2 * static_cast<size_t>(count) + 2);
        for (auto& f : a)
            f = static_cast<float>(static_cast<int32_t>(rng() % 200001) - 100000) / 7.0f;
        std::vector<float> b = a;
        const double left = static_cast<float>((rng() % 256) / 255.0);
        const double right = static_cast<float>((rng() % 256) / 255.0);
        if (run % 3 == 0) {
            fast.fixedGains(a.data(), data.data(), first, delta, count, left, right);
            plain.fixedGains(b.data(), data.data(), first, delta, count, left, right);
        } else {
            const double leftStep = static_cast<float>((static_cast<int>(rng() % 511) - 255) / 32640.0);
            const double rightStep = static_cast<float>((static_cast<int>(rng() % 511) - 255) / 32640.0);
            fast.linearGains(a.data(), data.data(), first, delta, count, left, right, leftStep, rightStep);
            plain.linearGains(b.data(), data.data(), first, delta, count, left, right, leftStep, rightStep);
        }
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "run " << run;
    }
  }
}

TEST(MixKernels, ProcessorConvertGivesThePortableSamples)
{
    std::mt19937 rng(11);
    std::vector<float> in(4099);
    for (size_t i = 0; i < in.size(); ++i) {
        switch (i % 5) {
        case 0: in[i] = static_cast<float>(static_cast<int32_t>(rng() % 140001) - 70000) / 2.0f; break;  // ties
        case 1: in[i] = static_cast<float>(static_cast<int32_t>(rng()) ) / 1024.0f; break;
        case 2: in[i] = std::ldexp(static_cast<float>(rng() % 1000), static_cast<int>(rng() % 140) - 20); break;
        case 3: in[i] = -std::ldexp(static_cast<float>(rng() % 1000), static_cast<int>(rng() % 140) - 20); break;
        default: in[i] = static_cast<float>(static_cast<int32_t>(rng() % 70001) - 35000) + 0.5f; break;
        }
    }
    in[7] = std::numeric_limits<float>::quiet_NaN();
    in[8] = std::numeric_limits<float>::infinity();
    in[9] = -std::numeric_limits<float>::infinity();
    for (int32_t values : {0, 1, 15, 16, 17, 33, 4099}) {
        std::vector<int16_t> a(in.size(), 99), b(in.size(), 99);
        portableMixKernels().convert(b.data(), in.data(), values);
        for (const MixKernels* variant : processorVariants()) {
            std::fill(a.begin(), a.end(), int16_t{99});
            variant->convert(a.data(), in.data(), values);
            ASSERT_EQ(a, b) << values << " values";
        }
    }
}

}  // namespace
}  // namespace qz5m::mix

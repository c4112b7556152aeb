// The frame loops alone, each variant the processor runs: the runs of one
// tick (882 frames) with fixed gains, or of one ramp (128 frames) with
// growing gains, of 22 voices on their own samples into one output, at a
// given step, forward or backward. Items are voice-frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mixer/mix_kernels.h"
#if defined(__x86_64__) && !defined(_WIN32)
#include "mixer/x86/mix_kernels_avx2.h"
#include "mixer/x86/mix_kernels_avx512.h"
#endif

namespace {

using namespace qz5m::mix;

constexpr int voices = 22;
// The sample is 40,000 frames long. The backward start, 200 + 37·v frames before its end, is
// 39,023 for the last voice (v = 21), so no voice starts near either edge.
constexpr int sampleFrames = 40000;

struct Variant {
    const char* name;
    const MixKernels* kernels;
};

std::vector<Variant> variants()
{
    // The portable variant is always entry 0. The others are appended only when the processor
    // reports the listed features, so one index can name different variants on different machines;
    // the label records which one ran.
    std::vector<Variant> all = {{"portable", &portableMixKernels()}};
#if defined(__x86_64__) && !defined(_WIN32)
    if (__builtin_cpu_supports("avx2"))
        all.push_back({"avx2", &avx2MixKernels()});
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq")) {
        all.push_back({"avx512-loads", &avx512MixKernels()});
        all.push_back({"avx512-permute", &avx512PermuteMixKernels()});
    }
#endif
    return all;
}

const std::vector<int16_t>& sampleData()
{
    static const std::vector<int16_t> data = [] {
        // The vector has eight entries past sampleFrames that stay zero, and readable passes this
        // longer size to the kernels.
        std::vector<int16_t> d(sampleFrames + 8);
        for (int k = 0; k < sampleFrames; ++k)
            d[k] = static_cast<int16_t>(20000.0 * std::sin(k * 0.0123) + 5000.0 * std::sin(k * 0.31));
        return d;
    }();
    return data;
}

// range(0): variant; range(1): step in hundredths of a frame; range(2): 1
// backward; range(3): 1 ramp.
void BM_Kernel(benchmark::State& state)
{
    const std::vector<Variant> all = variants();
    // An index past the list, such as 3 on a machine without AVX-512, is skipped rather than run.
    if (state.range(0) >= static_cast<int64_t>(all.size())) {
        state.SkipWithError("the processor lacks this variant");
        return;
    }
    const Variant& variant = all[static_cast<size_t>(state.range(0))];
    const double step = static_cast<double>(state.range(1)) / 100.0;
    const bool backward = state.range(2) != 0;
    const bool ramp = state.range(3) != 0;
    const int32_t frames = ramp ? 128 : 882;
    const std::vector<int16_t>& data = sampleData();
    const int64_t readable = static_cast<int64_t>(data.size());
    std::vector<float> out(2 * static_cast<size_t>(frames));
    // The step is in 32.32 fixed point: a step of 1.5 gives 1.5 × 2^32 = 6,442,450,944.
    const uint64_t fixedStep = static_cast<uint64_t>(step * 4294967296.0);
    // Bit 0 is kept clear in the step. Forward clears it; backward rounds the step up to even,
    // then negates it by unsigned wrap-around.
    const uint64_t delta = backward ? 0 - (fixedStep + (fixedStep & 1)) : fixedStep & ~uint64_t{1};
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            // The whole frame goes in the high 32 bits, with voices 37 frames apart.
            const uint64_t start = static_cast<uint64_t>(backward ? sampleFrames - 200 - 37 * v : 37 * v) << 32;
            // Each voice gets a different fraction in the low 32 bits, with bit 0 cleared as in
            // delta.
            const uint64_t first = (start | (0x9e3779b9u * static_cast<uint32_t>(v + 1))) & ~uint64_t{1};
            // Gains differ per voice: left runs from 20/255 to 41/255, and right from 90/255 to
            // 69/255.
            const double left = (20 + v) / 255.0;
            const double right = (90 - v) / 255.0;
            if (ramp)
                variant.kernels->linearGains(out.data(), data.data(), readable, first, delta, frames, left, right,
                                             0x1p-12, -0x1p-13);
            else
                variant.kernels->fixedGains(out.data(), data.data(), readable, first, delta, frames, left, right);
        }
        // All voices write the same buffer. These calls keep its stores from being dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(variant.name);
    // One iteration counts 22 × 882 = 19,404 voice-frames with fixed gains, or 22 × 128 = 2,816
    // with a ramp.
    state.SetItemsProcessed(state.iterations() * voices * frames);
}

// The arguments give 4 × 6 × 2 × 2 = 96 cases; a step of 19 means 0.19 frames per output frame.
BENCHMARK(BM_Kernel)->ArgsProduct({{0, 1, 2, 3}, {19, 50, 100, 150, 300, 600}, {0, 1}, {0, 1}});

}  // namespace

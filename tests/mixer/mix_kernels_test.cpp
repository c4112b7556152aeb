// The processor's own loops against the portable ones: the same bits for
// every run, whatever its length, step, direction and gains, and the same
// samples from every conversion; and no read outside the frames a run may
// read. (Where the processor has no variant of its own the two are the same
// loops.)
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/mix_frames.h"
#include "mixer/mix_kernels.h"
#if defined(__x86_64__) && !defined(_WIN32)
#include "mixer/x86/mix_kernels_avx2.h"
#include "mixer/x86/mix_kernels_avx512.h"
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq")) {
        variants.push_back(&avx512MixKernels());
        variants.push_back(&avx512PermuteMixKernels());
    }
#endif
    return variants;
}

// One run of frames for the kernels: where it starts, how it moves, its
// gains. Steps reach from standing still past every way the variants fetch
// their samples (windows of sixteen frames up to 2 frames a frame, of eight
// up to about 4.3, single loads beyond).
struct KernelRun {
    uint64_t first;
    uint64_t delta;
    int32_t count;
    bool ramp;
    double left, right, leftStep, rightStep;
};

class RandomRuns {
public:
    explicit RandomRuns(uint32_t seed) : rng_(seed) {}

    // A run of at most count frames whose last frame lies on lastFrame, all
    // its frames and the frame after each within [0, readable).
    KernelRun endingOn(int32_t count, int32_t lastFrame, bool backward, int32_t readable)
    {
        KernelRun r{};
        const uint64_t step = (uint64_t{rng_() % 7} << 32) | rng_();
        r.delta = positionDelta(step, backward);
        const uint64_t last = (uint64_t{static_cast<uint32_t>(lastFrame)} << 32 | rng_()) & ~uint64_t{1};
        const auto startsInside = [&](int32_t n) {
            const int64_t first = static_cast<int64_t>(last - static_cast<uint64_t>(std::max(n - 1, 0)) * r.delta);
            return first >= 0 && (first >> 32) <= readable - 2;
        };
        r.count = count;
        while (!startsInside(r.count))
            --r.count;
        r.first = last - static_cast<uint64_t>(std::max(r.count - 1, 0)) * r.delta;
        gains(r);
        return r;
    }

    uint32_t below(uint32_t n) { return rng_() % n; }

private:
    // Gains as the mixer hands them over: floats of whole gains over 255,
    // ramps whose every step is exact (gainsGrowExactly).
    void gains(KernelRun& r)
    {
        r.left = static_cast<float>((rng_() % 256) / 255.0);
        r.right = static_cast<float>((rng_() % 256) / 255.0);
        r.ramp = rng_() % 3 != 0;
        if (!r.ramp)
            return;
        do {
            r.leftStep = static_cast<float>((static_cast<int>(rng_() % 511) - 255) / 32640.0);
            r.rightStep = static_cast<float>((static_cast<int>(rng_() % 511) - 255) / 32640.0);
        } while (!gainsGrowExactly(static_cast<float>(r.left), static_cast<float>(r.leftStep), r.count) ||
                 !gainsGrowExactly(static_cast<float>(r.right), static_cast<float>(r.rightStep), r.count));
    }

    std::mt19937 rng_;
};

void mixRun(const MixKernels& kernels, float* out, const int16_t* data, int64_t readable, const KernelRun& r)
{
    if (r.ramp)
        kernels.linearGains(out, data, readable, r.first, r.delta, r.count, r.left, r.right, r.leftStep, r.rightStep);
    else
        kernels.fixedGains(out, data, readable, r.first, r.delta, r.count, r.left, r.right);
}

// Output values as a mix buffer holds them, with a spare frame after.
std::vector<float> someOutput(std::mt19937& rng, int32_t count)
{
    std::vector<float> out(2 * static_cast<size_t>(count) + 2);
    for (auto& f : out)
        f = static_cast<float>(static_cast<int32_t>(rng() % 200001) - 100000) / 7.0f;
    return out;
}

TEST(MixKernels, ProcessorVariantGivesThePortableBits)
{
    std::mt19937 rng(7);
    std::vector<int16_t> data(50000);
    for (auto& d : data)
        d = static_cast<int16_t>(rng());
    RandomRuns runs(11);
    for (const MixKernels* variant : processorVariants()) {
        for (int i = 0; i < 600; ++i) {
            const int32_t count = static_cast<int32_t>(runs.below(300));
            const bool backward = i % 2 == 1;
            // Ending anywhere in the data, all frames inside it either way.
            const int32_t last = static_cast<int32_t>(backward ? runs.below(1000) : 48000 + runs.below(1000));
            const KernelRun r = runs.endingOn(count, last, backward, static_cast<int32_t>(data.size()));
            std::vector<float> a = someOutput(rng, r.count);
            std::vector<float> b = a;
            mixRun(*variant, a.data(), data.data(), static_cast<int64_t>(data.size()), r);
            mixRun(portableMixKernels(), b.data(), data.data(), static_cast<int64_t>(data.size()), r);
            ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "run " << i;
        }
    }
}

#if defined(__linux__)
// Sample frames with nothing readable on either side: a page that faults
// before the first frame and after the last.
class FencedFrames {
public:
    explicit FencedFrames(int32_t frames)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        bytes_ = (static_cast<size_t>(frames) * sizeof(int16_t) + page - 1) / page * page;
        size_ = bytes_ + 2 * page;
        base_ = static_cast<char*>(mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED || mprotect(base_ + page, bytes_, PROT_READ | PROT_WRITE) != 0)
            return;
        // The frames end where the readable page ends.
        frames_ = reinterpret_cast<int16_t*>(base_ + page + bytes_) - frames;
        count_ = frames;
    }
    ~FencedFrames()
    {
        if (base_ != MAP_FAILED)
            munmap(base_, size_);
    }
    FencedFrames(const FencedFrames&) = delete;
    FencedFrames& operator=(const FencedFrames&) = delete;

    int16_t* data() { return frames_; }
    int32_t count() const { return count_; }

private:
    char* base_ = static_cast<char*>(MAP_FAILED);
    size_t size_ = 0;
    size_t bytes_ = 0;
    int16_t* frames_ = nullptr;
    int32_t count_ = 0;
};

// Runs that read the very first frame (backward) or the very last (forward)
// and, of the frames they may read, only those: the variants load samples a
// vector at a time and must not reach past either end.
TEST(MixKernels, RunsReadNothingBeyondTheirFrames)
{
    // The start of the frames sits on a page start only when they fill
    // whole pages; both ends are tried apart otherwise.
    for (const int32_t frames : {4096, 1000}) {
        FencedFrames fenced(frames);
        ASSERT_EQ(frames, fenced.count());
        std::mt19937 rng(frames);
        for (int32_t k = 0; k < frames; ++k)
            fenced.data()[k] = static_cast<int16_t>(rng());
        RandomRuns runs(frames);
        for (const MixKernels* variant : processorVariants()) {
            for (int i = 0; i < 400; ++i) {
                const int32_t count = 1 + static_cast<int32_t>(runs.below(160));
                const bool backward = i % 2 == 1;
                const KernelRun r = runs.endingOn(count, backward ? 0 : frames - 2, backward, frames);
                std::vector<float> a = someOutput(rng, r.count);
                std::vector<float> b = a;
                mixRun(*variant, a.data(), fenced.data(), frames, r);
                mixRun(portableMixKernels(), b.data(), fenced.data(), frames, r);
                ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "run " << i;
            }
        }
    }
}
#endif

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

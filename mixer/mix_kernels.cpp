#include "mixer/mix_kernels.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mixer/mix_frames.h"

namespace qz5m::mix {

namespace {

// Adding and taking away 1.5 * 2^23 leaves a float of magnitude at most 2^22
// rounded to an integer in the current rounding mode (nearest, ties to even):
// the sum has no fraction bits left.
constexpr float roundingBias = 12582912.0f;
constexpr float lowestSample = -32768.0f;
constexpr float highestSample = 32767.0f;

void fixedGains(float* out, const int16_t* data, int64_t, uint64_t first, uint64_t delta, int32_t count,
                double left, double right)
{
    mixFixedGains(out, InsideReader{data}, first, delta, count, left, right);
}

void linearGains(float* out, const int16_t* data, int64_t, uint64_t first, uint64_t delta, int32_t count,
                 double leftStart, double rightStart, double leftStep, double rightStep)
{
    mixLinearGains(out, InsideReader{data}, first, delta, 0, count, leftStart, rightStart, leftStep, rightStep);
}

void convert(int16_t* output, const float* input, int32_t values)
{
    for (int32_t i = 0; i < values; ++i) {
        // Clamped first (the bounds are whole numbers, so the result is that
        // of rounding first), in this form so that a NaN takes the lowest.
        float v = input[i];
        v = v > lowestSample ? v : lowestSample;
        v = v < highestSample ? v : highestSample;
        output[i] = static_cast<int16_t>((v + roundingBias) - roundingBias);
    }
}

}  // namespace

const MixKernels& portableMixKernels()
{
    static constexpr MixKernels kernels{&fixedGains, &linearGains, &convert};
    return kernels;
}

bool mixKernelsCapRecognised()
{
    const char* asks = std::getenv(mixKernelsCapVariable);
    if (!asks || !*asks)
        return true;
    for (const char* name : {"avx512-permute", "avx512-loads", "avx2", "portable"})
        if (std::strcmp(asks, name) == 0)
            return true;
    return false;
}

}  // namespace qz5m::mix

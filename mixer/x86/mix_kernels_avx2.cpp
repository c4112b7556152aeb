// The output's loops in AVX2. The frame loops take four frames a step and
// give each frame exactly the double operations of the portable loops
// (interpolation, product with the gain, sum with the output, rounding to
// float). Built with AVX2 enabled; called only where the processor has it.
#include "mixer/x86/mix_kernels_avx2.h"

#include <immintrin.h>

#include <cstring>

#include "mixer/mix_frames.h"

namespace qz5m::mix {

namespace {

constexpr int lanes = 4;

// Four frames from position q on: their interpolated values. Frames k and
// k + 1 of a sample sit next to each other, so one 32-bit load brings both
// (little-endian: the first in the low half).
inline __m256d interpolateFour(const int16_t* data, uint64_t q, uint64_t delta)
{
    int32_t pairs[lanes];
    int32_t weights[lanes];
    for (int j = 0; j < lanes; ++j, q += delta) {
        std::memcpy(&pairs[j], data + static_cast<int32_t>(q >> 32), sizeof(int32_t));
        weights[j] = static_cast<int32_t>(static_cast<uint32_t>(q) >> 1);
    }
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs));
    const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(both, 16), 16);
    const __m128i s1 = _mm_srai_epi32(both, 16);
    const __m256d weight = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights))),
                                         _mm256_set1_pd(weightScale));
    return _mm256_add_pd(_mm256_cvtepi32_pd(s0), _mm256_mul_pd(weight, _mm256_cvtepi32_pd(_mm_sub_epi32(s1, s0))));
}

// out (four stereo frames) += x * gains, each sum rounded to float; gains
// hold left, right, left, right for frames 0 and 1, then for frames 2 and 3.
inline void addFour(float* out, __m256d x, __m256d gains01, __m256d gains23)
{
    const __m256 before = _mm256_loadu_ps(out);
    __m256d frames01 = _mm256_cvtps_pd(_mm256_castps256_ps128(before));
    __m256d frames23 = _mm256_cvtps_pd(_mm256_extractf128_ps(before, 1));
    frames01 = _mm256_add_pd(frames01, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0x50), gains01));  // x0 x0 x1 x1
    frames23 = _mm256_add_pd(frames23, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0xFA), gains23));  // x2 x2 x3 x3
    _mm256_storeu_ps(out, _mm256_set_m128(_mm256_cvtpd_ps(frames23), _mm256_cvtpd_ps(frames01)));
}

void fixedGains(float* out, const int16_t* data, int64_t, uint64_t first, uint64_t delta, int32_t count,
                double left, double right)
{
    const __m256d gains = _mm256_setr_pd(left, right, left, right);
    const uint64_t stride = lanes * delta;
    uint64_t q = first;
    int32_t k = 0;
    for (; k + lanes <= count; k += lanes, q += stride, out += 2 * lanes)
        addFour(out, interpolateFour(data, q, delta), gains, gains);
    mixFixedGains(out, InsideReader{data}, q, delta, count - k, left, right);
}

void linearGains(float* out, const int16_t* data, int64_t, uint64_t first, uint64_t delta, int32_t count,
                 double leftStart, double rightStart, double leftStep, double rightStep)
{
    const __m256d start = _mm256_setr_pd(leftStart, rightStart, leftStart, rightStart);
    const __m256d step = _mm256_setr_pd(leftStep, rightStep, leftStep, rightStep);
    const __m256d advance = _mm256_set1_pd(lanes);
    __m256d frames01 = _mm256_setr_pd(0, 0, 1, 1);
    __m256d frames23 = _mm256_setr_pd(2, 2, 3, 3);
    const uint64_t stride = lanes * delta;
    uint64_t q = first;
    int32_t k = 0;
    for (; k + lanes <= count; k += lanes, q += stride, out += 2 * lanes) {
        const __m256d gains01 = _mm256_add_pd(start, _mm256_mul_pd(frames01, step));
        const __m256d gains23 = _mm256_add_pd(start, _mm256_mul_pd(frames23, step));
        addFour(out, interpolateFour(data, q, delta), gains01, gains23);
        frames01 = _mm256_add_pd(frames01, advance);
        frames23 = _mm256_add_pd(frames23, advance);
    }
    mixLinearGains(out - 2 * static_cast<int64_t>(k), InsideReader{data}, first, delta, k, count, leftStart,
                   rightStart, leftStep, rightStep);
}

// Sixteen values a step: clamped (vmaxps gives its second operand, the
// bound, for a NaN), rounded by the current rounding mode (nearest, ties to
// even), packed to 16 bits.
void convert(int16_t* output, const float* input, int32_t values)
{
    const __m256 lowest = _mm256_set1_ps(-32768.0f);
    const __m256 highest = _mm256_set1_ps(32767.0f);
    int32_t i = 0;
    for (; i + 16 <= values; i += 16) {
        const __m256 a = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(input + i), lowest), highest);
        const __m256 b = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(input + i + 8), lowest), highest);
        const __m256i packed = _mm256_packs_epi32(_mm256_cvtps_epi32(a), _mm256_cvtps_epi32(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    portableMixKernels().convert(output + i, input + i, values - i);
}

}  // namespace

const MixKernels& avx2MixKernels()
{
    static constexpr MixKernels kernels{&fixedGains, &linearGains, &convert};
    return kernels;
}

}  // namespace qz5m::mix

// The output's loops in AVX-512: eight frames a step, each frame given
// exactly the double operations of the portable loops (interpolation,
// product with the gain, sum with the output, rounding to float). Built
// with AVX-512 enabled; called only where the processor has it.
#include "mixer/x86/mix_kernels_avx512.h"

#include <immintrin.h>

#include <cstring>

#include "mixer/mix_frames.h"

namespace qz5m::mix {

namespace {

constexpr int lanes = 8;

// Positions of frames 0..7 from q on, one per 64-bit lane.
inline __m512i positionsFrom(uint64_t q, __m512i offsets) { return _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(q)), offsets); }

inline __m512i frameOffsets(uint64_t delta)
{
    return _mm512_setr_epi64(0, static_cast<long long>(delta), static_cast<long long>(2 * delta),
                             static_cast<long long>(3 * delta), static_cast<long long>(4 * delta),
                             static_cast<long long>(5 * delta), static_cast<long long>(6 * delta),
                             static_cast<long long>(7 * delta));
}

// The interpolated values of the eight frames at positions q (from the
// scalar q on, delta apart). Frames k and k + 1 of a sample sit next to each
// other, so one 32-bit load brings both (little-endian: the first in the
// low half); scalar loads, since gathering is slower on the processors
// measured.
inline int32_t pairAt(const int16_t* data, uint64_t q)
{
    int32_t pair;
    std::memcpy(&pair, data + static_cast<int32_t>(q >> 32), sizeof pair);
    return pair;
}

inline __m512d interpolateEight(const int16_t* data, uint64_t q, uint64_t delta, __m512i positions)
{
    __m128i low = _mm_cvtsi32_si128(pairAt(data, q));
    low = _mm_insert_epi32(low, pairAt(data, q + delta), 1);
    low = _mm_insert_epi32(low, pairAt(data, q + 2 * delta), 2);
    low = _mm_insert_epi32(low, pairAt(data, q + 3 * delta), 3);
    __m128i high = _mm_cvtsi32_si128(pairAt(data, q + 4 * delta));
    high = _mm_insert_epi32(high, pairAt(data, q + 5 * delta), 1);
    high = _mm_insert_epi32(high, pairAt(data, q + 6 * delta), 2);
    high = _mm_insert_epi32(high, pairAt(data, q + 7 * delta), 3);
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(both, 16), 16);
    const __m256i s1 = _mm256_srai_epi32(both, 16);
    // The weight (fraction >> 1) * 2^-31 is the fraction without bit 0,
    // times 2^-32: as the mantissa of a number in [1, 2), less 1, exactly.
    const __m512i fraction = _mm512_and_si512(positions, _mm512_set1_epi64(0xfffffffe));
    const __m512d w = _mm512_sub_pd(
        _mm512_castsi512_pd(_mm512_or_si512(_mm512_slli_epi64(fraction, 20), _mm512_set1_epi64(0x3ff0000000000000))),
        _mm512_set1_pd(1.0));
    // w * (s1 - s0) is exact in double, so the fused sum rounds once, as the
    // separate product and sum do.
    return _mm512_fmadd_pd(w, _mm512_cvtepi32_pd(_mm256_sub_epi32(s1, s0)), _mm512_cvtepi32_pd(s0));
}

// out (eight stereo frames) += x * gains, each sum rounded to float; gains
// hold left, right for frames 0..3, then for frames 4..7.
inline void addEight(float* out, __m512d x, __m512d gains0123, __m512d gains4567)
{
    const __m512i lowFrames = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
    const __m512i highFrames = _mm512_setr_epi64(4, 4, 5, 5, 6, 6, 7, 7);
    const __m512 before = _mm512_loadu_ps(out);
    __m512d frames0123 = _mm512_cvtps_pd(_mm512_castps512_ps256(before));
    __m512d frames4567 = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(before), 1)));
    frames0123 = _mm512_add_pd(frames0123, _mm512_mul_pd(_mm512_permutexvar_pd(lowFrames, x), gains0123));
    frames4567 = _mm512_add_pd(frames4567, _mm512_mul_pd(_mm512_permutexvar_pd(highFrames, x), gains4567));
    const __m256 low = _mm512_cvtpd_ps(frames0123);
    const __m256 high = _mm512_cvtpd_ps(frames4567);
    _mm512_storeu_ps(out, _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(low)),
                                                              _mm256_castps_pd(high), 1)));
}

void fixedGains(float* out, const int16_t* data, uint64_t first, uint64_t delta, int32_t count, double left,
                double right)
{
    const __m512d gains = _mm512_setr_pd(left, right, left, right, left, right, left, right);
    const __m512i offsets = frameOffsets(delta);
    const uint64_t stride = lanes * delta;
    uint64_t q = first;
    int32_t k = 0;
    for (; k + lanes <= count; k += lanes, q += stride, out += 2 * lanes)
        addEight(out, interpolateEight(data, q, delta, positionsFrom(q, offsets)), gains, gains);
    mixFixedGains(out, InsideReader{data}, q, delta, count - k, left, right);
}

void linearGains(float* out, const int16_t* data, uint64_t first, uint64_t delta, int32_t count, double leftStart,
                 double rightStart, double leftStep, double rightStep)
{
    const __m512d start = _mm512_setr_pd(leftStart, rightStart, leftStart, rightStart, leftStart, rightStart,
                                         leftStart, rightStart);
    const __m512d step = _mm512_setr_pd(leftStep, rightStep, leftStep, rightStep, leftStep, rightStep, leftStep,
                                        rightStep);
    const __m512d advance = _mm512_set1_pd(lanes);
    __m512d frames0123 = _mm512_setr_pd(0, 0, 1, 1, 2, 2, 3, 3);
    __m512d frames4567 = _mm512_setr_pd(4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i offsets = frameOffsets(delta);
    const uint64_t stride = lanes * delta;
    uint64_t q = first;
    int32_t k = 0;
    for (; k + lanes <= count; k += lanes, q += stride, out += 2 * lanes) {
        const __m512d gains0123 = _mm512_add_pd(start, _mm512_mul_pd(frames0123, step));
        const __m512d gains4567 = _mm512_add_pd(start, _mm512_mul_pd(frames4567, step));
        addEight(out, interpolateEight(data, q, delta, positionsFrom(q, offsets)), gains0123, gains4567);
        frames0123 = _mm512_add_pd(frames0123, advance);
        frames4567 = _mm512_add_pd(frames4567, advance);
    }
    mixLinearGains(out - 2 * static_cast<int64_t>(k), InsideReader{data}, first, delta, k, count, leftStart,
                   rightStart, leftStep, rightStep);
}

// Sixteen values a step: clamped (vmaxps gives its second operand, the
// bound, for a NaN), rounded by the current rounding mode (nearest, ties to
// even), narrowed to 16 bits (the values are already within range).
void convert(int16_t* output, const float* input, int32_t values)
{
    const __m512 lowest = _mm512_set1_ps(-32768.0f);
    const __m512 highest = _mm512_set1_ps(32767.0f);
    int32_t i = 0;
    for (; i + 16 <= values; i += 16) {
        const __m512 v = _mm512_min_ps(_mm512_max_ps(_mm512_loadu_ps(input + i), lowest), highest);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + i), _mm512_cvtepi32_epi16(_mm512_cvtps_epi32(v)));
    }
    portableMixKernels().convert(output + i, input + i, values - i);
}

}  // namespace

const MixKernels& avx512MixKernels()
{
    static constexpr MixKernels kernels{&fixedGains, &linearGains, &convert};
    return kernels;
}

}  // namespace qz5m::mix

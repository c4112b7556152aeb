// The output's loops in AVX-512 (F, BW and DQ): eight frames a step, each
// frame given exactly the double operations of the portable loops
// (interpolation, product with the gain, sum with the output, rounding to
// float). Built with AVX-512 enabled; called only where the processor has
// it.
//
// Two ways to fetch the samples, one table each. Loads: each frame's pair of
// samples read on its own, eight loads a step. Permutes: where a run moves at
// most about four frames per frame (nearly every run: notes at or below the
// sample's own rate move one frame or less), the samples of a step lie
// within 32 words, read as one vector and spread over the frames by word
// permutes; faster runs fall back to the loads.
//
// How close to the limit, on an AMD EPYC with AVX-512 (about 3.4 GHz; cycles
// per voice-frame, one voice mixed into one stereo frame). Every frame needs
// its two output values widened to double, multiplied, added and rounded
// back to float: per eight frames two widening and two narrowing
// conversions (the costliest instructions here, about 0.7 cycles each), two
// products, two sums, two unpacks and two stores, 0.47 on their own; the
// values themselves (window, two permutes, integer interpolation, one
// conversion) take 11 more instructions. These 23 instructions with no
// memory behind them run at 0.87 (the vector pipes full, 3.3 a cycle), the
// bound for this loop. Measured on runs of a tick, 22 voices on their own
// frames: 1.0 for steps up to 2, 1.1 up to 4.3, 1.4 by loads, 1.2 with a
// ramp (the loads 1.5); the loads took 1.6 before this file ran two steps
// ahead.
#include "mixer/x86/mix_kernels_avx512.h"

#include <immintrin.h>

#include <cstring>

#include "mixer/mix_frames.h"

namespace qz5m::mix {

namespace {

constexpr int lanes = 8;

// Eight frames' values sit in their vector in the order 0, 4, 1, 5, 2, 6,
// 3, 7, so that unpacking its halves gives each frame's value twice, left
// and right, for frames 0..3 and for 4..7, within 128-bit lanes.

// Positions of frames 0..7 from q on, one per 64-bit lane, in that order.
inline __m512i positionsFrom(uint64_t q, __m512i offsets)
{
    return _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(q)), offsets);
}

inline __m512i frameOffsets(uint64_t delta)
{
    return _mm512_mullo_epi64(_mm512_set1_epi64(static_cast<long long>(delta)),
                              _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7));
}

// Gains for eight frames at a time, left and right interleaved: frames 0..3
// of the step, then 4..7. Either kind may be scaled by a power of two
// (exact), for values that come scaled by its inverse.
struct FixedGains {
    __m512d gains;
    FixedGains(double left, double right) : gains(_mm512_setr_pd(left, right, left, right, left, right, left, right))
    {
    }
    FixedGains scaled(double by) const
    {
        FixedGains g = *this;
        g.gains = _mm512_mul_pd(gains, _mm512_set1_pd(by));
        return g;
    }
    void next(__m512d& low, __m512d& high) const { low = high = gains; }
};

// Frame k takes start + k * step. Every such value is exact (the caller
// checks), so adding eight steps at a time is exact too.
struct LinearGains {
    __m512d low;
    __m512d high;
    __m512d advance;
    LinearGains(double leftStart, double rightStart, double leftStep, double rightStep)
    {
        const __m512d start = _mm512_setr_pd(leftStart, rightStart, leftStart, rightStart, leftStart, rightStart,
                                             leftStart, rightStart);
        const __m512d step = _mm512_setr_pd(leftStep, rightStep, leftStep, rightStep, leftStep, rightStep, leftStep,
                                            rightStep);
        low = _mm512_add_pd(start, _mm512_mul_pd(_mm512_setr_pd(0, 0, 1, 1, 2, 2, 3, 3), step));
        high = _mm512_add_pd(start, _mm512_mul_pd(_mm512_setr_pd(4, 4, 5, 5, 6, 6, 7, 7), step));
        advance = _mm512_mul_pd(_mm512_set1_pd(lanes), step);
    }
    LinearGains scaled(double by) const
    {
        const __m512d factor = _mm512_set1_pd(by);
        LinearGains g = *this;
        g.low = _mm512_mul_pd(low, factor);
        g.high = _mm512_mul_pd(high, factor);
        g.advance = _mm512_mul_pd(advance, factor);
        return g;
    }
    void next(__m512d& l, __m512d& h)
    {
        l = low;
        h = high;
        low = _mm512_add_pd(low, advance);
        high = _mm512_add_pd(high, advance);
    }
};

// Frames' values times their gains added to the output values they hold,
// left and right of frames 0..3 in low, 4..7 in high.
inline void addProducts(__m512d& low, __m512d& high, __m512d x, __m512d gainsLow, __m512d gainsHigh)
{
    low = _mm512_add_pd(low, _mm512_mul_pd(_mm512_unpacklo_pd(x, x), gainsLow));
    high = _mm512_add_pd(high, _mm512_mul_pd(_mm512_unpackhi_pd(x, x), gainsHigh));
}

// out (eight stereo frames) += x * gains, each sum rounded to float.
template <typename Gains>
inline void addEight(float* out, __m512d x, Gains& gains)
{
    __m512d gainsLow, gainsHigh;
    gains.next(gainsLow, gainsHigh);
    __m512d low = _mm512_cvtps_pd(_mm256_loadu_ps(out));
    __m512d high = _mm512_cvtps_pd(_mm256_loadu_ps(out + 8));
    addProducts(low, high, x, gainsLow, gainsHigh);
    _mm256_storeu_ps(out, _mm512_cvtpd_ps(low));
    _mm256_storeu_ps(out + 8, _mm512_cvtpd_ps(high));
}

// The same for the first frames of the eight only: floats selects their
// output values.
template <typename Gains>
inline void addFirstOfEight(float* out, __m512d x, Gains& gains, __mmask16 floats)
{
    __m512d gainsLow, gainsHigh;
    gains.next(gainsLow, gainsHigh);
    const __m512 before = _mm512_maskz_loadu_ps(floats, out);
    __m512d low = _mm512_cvtps_pd(_mm512_castps512_ps256(before));
    __m512d high = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(before), 1)));
    addProducts(low, high, x, gainsLow, gainsHigh);
    const __m512d after = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(_mm512_cvtpd_ps(low))),
                                             _mm256_castps_pd(_mm512_cvtpd_ps(high)), 1);
    _mm512_mask_storeu_ps(out, floats, _mm512_castpd_ps(after));
}

// The output values of the first frames of eight.
inline __mmask16 floatsOf(int32_t frames) { return static_cast<__mmask16>((1u << (2 * frames)) - 1); }

// Loads: frames k and k + 1 of a sample sit next to each other, so one
// 32-bit load brings both (little-endian: the first in the low half).
inline int32_t pairAt(const int16_t* data, uint64_t q)
{
    int32_t pair;
    std::memcpy(&pair, data + static_cast<int32_t>(q >> 32), sizeof pair);
    return pair;
}

// The interpolated values of the eight frames at positions q (from the
// scalar q on, delta apart), in the order of positions.
inline __m512d loadEight(const int16_t* data, uint64_t q, uint64_t delta, __m512i positions)
{
    __m128i low = _mm_cvtsi32_si128(pairAt(data, q));
    low = _mm_insert_epi32(low, pairAt(data, q + 4 * delta), 1);
    low = _mm_insert_epi32(low, pairAt(data, q + delta), 2);
    low = _mm_insert_epi32(low, pairAt(data, q + 5 * delta), 3);
    __m128i high = _mm_cvtsi32_si128(pairAt(data, q + 2 * delta));
    high = _mm_insert_epi32(high, pairAt(data, q + 6 * delta), 1);
    high = _mm_insert_epi32(high, pairAt(data, q + 3 * delta), 2);
    high = _mm_insert_epi32(high, pairAt(data, q + 7 * delta), 3);
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(both, 16), 16);
    const __m256i s1 = _mm256_srai_epi32(both, 16);
    // The weight (fraction >> 1) * 2^-31 is the fraction without bit 0,
    // times 2^-32: as the mantissa of a number in [1, 2), less 1, exactly.
    const __m512i mantissa = _mm512_ternarylogic_epi64(_mm512_slli_epi64(positions, 20),
                                                       _mm512_set1_epi64(0x000fffffffe00000),
                                                       _mm512_set1_epi64(0x3ff0000000000000), 0xea);  // a & b | c
    const __m512d weight = _mm512_sub_pd(_mm512_castsi512_pd(mantissa), _mm512_set1_pd(1.0));
    // w * (s1 - s0) is exact in double, so the fused sum rounds once, as the
    // separate product and sum do.
    return _mm512_fmadd_pd(weight, _mm512_cvtepi32_pd(_mm256_sub_epi32(s1, s0)), _mm512_cvtepi32_pd(s0));
}

// The values of a step's frames (8 or 16), eight to each of x.
template <int Frames>
struct StepValues {
    __m512d x[Frames / lanes];
};

// A step's values times their gains into out: all Frames frames, or the
// first frames only (at the end of a run).
template <int Frames, typename Gains>
__attribute__((always_inline)) inline void addStep(float* out, const StepValues<Frames>& values, int32_t frames,
                                                   Gains& gains)
{
    for (int eight = 0; eight < Frames / lanes; ++eight) {
        const int32_t rest = frames - eight * lanes;
        if (rest >= lanes)
            addEight(out + 2 * lanes * eight, values.x[eight], gains);
        else if (rest > 0)
            addFirstOfEight(out + 2 * lanes * eight, values.x[eight], gains, floatsOf(rest));
    }
}

// The whole steps of a run of count frames: source.values(Frames) gives the
// next step's values, source.advance() moves on to the step after. The
// values run two steps ahead of the output: a step's sample fetch and
// conversions take long to come through, and the processor overlaps them
// with the output of the steps before only within so many instructions
// (measured: a sixth to a tenth less time than step by step). Gives the
// frames done; out has moved past them.
template <int Frames, typename Source, typename Gains>
__attribute__((always_inline)) inline int32_t mixSteps(float*& out, int32_t count, Source& source, Gains& gains)
{
    int32_t k = 0;
    if (count >= 3 * Frames) {
        StepValues<Frames> now = source.values(Frames);
        source.advance();
        StepValues<Frames> next = source.values(Frames);
        source.advance();
        for (; k + 3 * Frames <= count; k += Frames, out += 2 * Frames) {
            const StepValues<Frames> after = source.values(Frames);
            source.advance();
            addStep(out, now, Frames, gains);
            now = next;
            next = after;
        }
        addStep(out, now, Frames, gains);
        addStep(out + 2 * Frames, next, Frames, gains);
        k += 2 * Frames;
        out += 4 * Frames;
    }
    for (; k + Frames <= count; k += Frames, out += 2 * Frames) {
        addStep(out, source.values(Frames), Frames, gains);
        source.advance();
    }
    return k;
}

// Loads: eight frames a step.
struct LoadedRun {
    const int16_t* data;
    uint64_t delta;
    uint64_t q;
    __m512i offsets;

    StepValues<lanes> values(int32_t) const { return {{loadEight(data, q, delta, positionsFrom(q, offsets))}}; }
    void advance() { q += lanes * delta; }
};

// The last few frames by the portable loop.
template <typename Gains, typename Rest>
void mixLoaded(float* out, const int16_t* data, uint64_t first, uint64_t delta, int32_t count, Gains gains,
               Rest rest)
{
    LoadedRun run{data, delta, first, frameOffsets(delta)};
    rest(mixSteps<lanes>(out, count, run, gains));
}

// Permutes. The samples of a step, from the frame of its lowest position up
// to the frame after its highest, lie in one window of 32 words when the
// step moves at most this far (32.32) between its first and last frame.
constexpr int windowWords = 32;
constexpr uint64_t windowReach = uint64_t{windowWords - 2} << 32;

// The window of a step whose lowest and highest positions are q + lowOffset
// and q + highOffset: the 32 words from its lowest frame on, or near the end
// of the readable frames, only the words the step reads (the others 0).
inline __m512i windowAt(const int16_t* data, int64_t readable, uint64_t q, uint64_t lowOffset, uint64_t highOffset,
                        int32_t& lowest)
{
    lowest = static_cast<int32_t>((q + lowOffset) >> 32);
    if (lowest + int64_t{windowWords} <= readable)
        return _mm512_loadu_si512(data + lowest);
    // A masked load reads nothing beyond the words it selects (and costs
    // more, which is why it is kept for the end).
    const int32_t highest = static_cast<int32_t>((q + highOffset) >> 32);
    const __mmask32 words = static_cast<__mmask32>((uint64_t{1} << (highest - lowest + 2)) - 1);
    return _mm512_maskz_loadu_epi16(words, data + lowest);
}

// What a window's permute subtracts from each frame's integer part, word by
// word (a permute reads only the last 5 bits of each): the window's first
// frame for s0, the one before it for s1.
inline __m512i windowFirst(int32_t lowest)
{
    const uint64_t first = static_cast<uint16_t>(lowest);
    const uint64_t before = static_cast<uint16_t>(lowest - 1);
    return _mm512_set1_epi64(static_cast<long long>(first | before << 16 | first << 48));
}

// The values of eight frames at these positions, times 2^31, exactly: the
// integer s0 * 2^31 + (fraction >> 1) * (s1 - s0), below 2^48, converted.
// (Its product with a gain scaled by 2^-31 is the portable loop's product,
// since scaling by a power of two is exact.)
inline __m512d windowEight(__m512i window, __m512i first, __m512i positions)
{
    // Each position's integer part (its word 2) in all four words of the
    // frame's lane; less the window's first frame: s0, s1, -, s0.
    const __m512i integerParts =
        _mm512_setr_epi64(0x0002000200020002, 0x0006000600060006, 0x000a000a000a000a, 0x000e000e000e000e,
                          0x0012001200120012, 0x0016001600160016, 0x001a001a001a001a, 0x001e001e001e001e);
    const __m512i index = _mm512_sub_epi16(_mm512_permutexvar_epi16(integerParts, positions), first);
    const __m512i samples = _mm512_permutexvar_epi16(index, window);
    const __m512i difference = _mm512_madd_epi16(samples, _mm512_set1_epi64(0x1ffff));  // s0 * -1 + s1 * 1
    const __m512i s0 = _mm512_srai_epi64(
        _mm512_and_si512(samples, _mm512_set1_epi64(static_cast<long long>(0xffff000000000000))), 48 - 31);
    const __m512i weight = _mm512_srli_epi32(positions, 1);  // the fraction >> 1, in the low half
    return _mm512_cvtepi64_pd(_mm512_add_epi64(s0, _mm512_mul_epi32(weight, difference)));
}

// A run taken in steps of Frames frames (8 or 16): where the next step
// starts, its frames' positions in p0 (and p1 for frames 8..15).
template <int Frames>
struct WindowedRun {
    const int16_t* data;
    int64_t readable;
    uint64_t delta;
    uint64_t q;
    __m512i p0;
    __m512i p1;
    __m512i stride;

    WindowedRun(const int16_t* samples, int64_t readableFrames, uint64_t first, uint64_t step)
        : data(samples), readable(readableFrames), delta(step), q(first),
          stride(_mm512_set1_epi64(static_cast<long long>(Frames * step)))
    {
        const __m512i offsets = frameOffsets(delta);
        p0 = positionsFrom(first, offsets);
        p1 = positionsFrom(first + lanes * delta, offsets);
    }
    // The values of the next step's frames, or of its first frames only
    // (frames < Frames). Inlined, so that a full step's tests fall away.
    __attribute__((always_inline)) StepValues<Frames> values(int32_t frames) const
    {
        const bool backward = static_cast<int64_t>(delta) < 0;
        const uint64_t lastOffset = static_cast<uint64_t>(frames - 1) * delta;
        int32_t lowest;
        const __m512i window =
            windowAt(data, readable, q, backward ? lastOffset : 0, backward ? 0 : lastOffset, lowest);
        const __m512i first = windowFirst(lowest);
        StepValues<Frames> step;
        step.x[0] = windowEight(window, first, p0);
        if (Frames > lanes)
            step.x[Frames / lanes - 1] = windowEight(window, first, p1);
        return step;
    }
    void advance()
    {
        q += Frames * delta;
        p0 = _mm512_add_epi64(p0, stride);
        if (Frames > lanes)
            p1 = _mm512_add_epi64(p1, stride);
    }
};

template <int Frames, typename Gains>
void mixWindowed(float* out, const int16_t* data, int64_t readable, uint64_t first, uint64_t delta, int32_t count,
                 Gains gains)
{
    WindowedRun<Frames> run(data, readable, first, delta);
    const int32_t k = mixSteps<Frames>(out, count, run, gains);
    if (k < count)
        addStep(out, run.values(count - k), count - k, gains);
}

// Windows of sixteen frames, or of eight for faster runs, else loads; the
// windows' values come times 2^31, their gains times 2^-31.
template <typename Gains, typename Rest>
void mixPermuted(float* out, const int16_t* data, int64_t readable, uint64_t first, uint64_t delta, int32_t count,
                 Gains gains, Rest rest)
{
    const uint64_t move = static_cast<int64_t>(delta) < 0 ? 0 - delta : delta;
    if (move <= windowReach / (2 * lanes - 1))
        mixWindowed<2 * lanes>(out, data, readable, first, delta, count, gains.scaled(0x1p-31));
    else if (move <= windowReach / (lanes - 1))
        mixWindowed<lanes>(out, data, readable, first, delta, count, gains.scaled(0x1p-31));
    else
        mixLoaded(out, data, first, delta, count, gains, rest);
}

// The kernels of both tables; the portable loops take the frames the loads
// leave.
template <bool permute>
void fixedGains(float* out, const int16_t* data, int64_t readable, uint64_t first, uint64_t delta, int32_t count,
                double left, double right)
{
    const auto rest = [=](int32_t k) {
        mixFixedGains(out + 2 * k, InsideReader{data}, first + static_cast<uint64_t>(k) * delta, delta, count - k,
                      left, right);
    };
    if (permute)
        mixPermuted(out, data, readable, first, delta, count, FixedGains(left, right), rest);
    else
        mixLoaded(out, data, first, delta, count, FixedGains(left, right), rest);
}

template <bool permute>
void linearGains(float* out, const int16_t* data, int64_t readable, uint64_t first, uint64_t delta, int32_t count,
                 double leftStart, double rightStart, double leftStep, double rightStep)
{
    const auto rest = [=](int32_t k) {
        mixLinearGains(out, InsideReader{data}, first, delta, k, count, leftStart, rightStart, leftStep, rightStep);
    };
    const LinearGains gains(leftStart, rightStart, leftStep, rightStep);
    if (permute)
        mixPermuted(out, data, readable, first, delta, count, gains, rest);
    else
        mixLoaded(out, data, first, delta, count, gains, rest);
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
    static constexpr MixKernels kernels{&fixedGains<false>, &linearGains<false>, &convert};
    return kernels;
}

const MixKernels& avx512PermuteMixKernels()
{
    static constexpr MixKernels kernels{&fixedGains<true>, &linearGains<true>, &convert};
    return kernels;
}

}  // namespace qz5m::mix

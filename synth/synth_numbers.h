// Numeric ground rules of the synthesizer: its single-precision constants
// (given by bit pattern, so no compiler or parser rounding can move them),
// its sample rate, and the conversions every step shares.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace qz5m::synth {

// The synthesizer's own rate; it does not follow the player's mix rate.
inline constexpr int synthRate = 44100;

// Single-precision constants. Each is used widened to double: 0.01 is
// 0.0099999998, so 50 * 44100 * 0.01 truncates to 22049, not 22050.
inline constexpr float hundredth = std::bit_cast<float>(0x3C23D70Au);
inline constexpr float tenThousandth = std::bit_cast<float>(0x38D1B717u);
inline constexpr float inverseSynthRate = std::bit_cast<float>(0x37BE37C6u);
inline constexpr float denormalGuard = std::bit_cast<float>(0x179ABE15u);  // 1e-24
// Single-precision 2*pi divided by 44100, rounded to single precision.
inline constexpr float twoPiOverSynthRate = std::bit_cast<float>(0x39156593u);
// The decimal 3.1415926 as a double (deliberately not pi).
inline constexpr double sinePhasePi = 3.1415926;

static_assert(hundredth == 0.01f && tenThousandth == 0.0001f && denormalGuard == 1e-24f);
static_assert(inverseSynthRate == static_cast<float>(1.0 / 44100.0));

// Truncation toward zero into an int, saturating instead of overflowing.
// Values of valid programs are far inside the range; out-of-range records
// (an infinite period, say) must still give a defined result. NaN gives 0.
inline int32_t truncToInt(double x)
{
    if (!(x == x)) {
        return 0;
    }
    if (x >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (x <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(x);
}

}  // namespace qz5m::synth

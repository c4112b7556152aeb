// The output's innermost loops, behind one table so that a processor-specific
// variant can replace the portable ones: the voice mixer's frame loops over a
// run that reads only frames that exist, and the conversion of the float mix
// to 16-bit samples. Every variant performs the same IEEE operations per
// value as the portable loops, so all of them give the same bits.
#pragma once

#include <cstdint>

namespace qz5m::mix {

struct MixKernels {
    // count frames with fixed gains. data[0] to data[readable - 1] may be
    // read; the frames of the run lie among them.
    void (*fixedGains)(float* out, const int16_t* data, int64_t readable, uint64_t first, uint64_t delta,
                       int32_t count, double left, double right);
    // count frames whose gains are start + k * step for frame k, each value
    // exact in double (the caller checks; see gainsGrowExactly).
    void (*linearGains)(float* out, const int16_t* data, int64_t readable, uint64_t first, uint64_t delta,
                        int32_t count, double leftStart, double rightStart, double leftStep, double rightStep);
    // values floats to 16-bit: clamped to -32768..32767 (a NaN to -32768),
    // then rounded to the nearest integer, ties to even. values >= 0.
    void (*convert)(int16_t* output, const float* input, int32_t values);
};

// Plain C++ loops, for any processor.
const MixKernels& portableMixKernels();

// The fastest kernels this processor runs; chosen once.
const MixKernels& mixKernels();

// The environment variable that picks other loops than the fastest on x86,
// for measuring them, and the values it takes. The engine never says that a
// value means nothing to it: its users ask, and tell the user.
inline constexpr const char* mixKernelsCapVariable = "QZ5M_MIX_KERNELS";
inline constexpr const char* mixKernelsCapValues = "avx512-permute, avx512-loads, avx2 or portable";
// False when the variable holds anything but those (or nothing).
bool mixKernelsCapRecognised();

}  // namespace qz5m::mix

// The noise's random numbers: the sequence the C library's rand() gives a
// program that never seeds it, on the system the program is built for
// (glibc's additive generator; on Windows the C run-time's congruential
// one). Kept by each bake rather than by the process, so that every bake
// starts from the first value whatever else has drawn from rand(), and
// bakes on several threads at once do not draw from one another.
#pragma once

#include <cstdint>

namespace qz5m::synth {

class RandomSequence {
public:
    // At the first value.
    RandomSequence();

    // The next value, 0 .. largest.
    int32_t next();

#ifdef _WIN32
    static constexpr int32_t largest = 0x7FFF;
#else
    static constexpr int32_t largest = 0x7FFFFFFF;
#endif

private:
#ifdef _WIN32
    uint32_t state_ = 1;
#else
    static constexpr int degree = 31;
    static constexpr int separation = 3;
    uint32_t state_[degree];
    int front_ = separation;
    int rear_ = 0;
#endif
};

}  // namespace qz5m::synth

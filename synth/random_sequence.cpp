#include "synth/random_sequence.h"

namespace qz5m::synth {

#ifdef _WIN32

RandomSequence::RandomSequence() = default;

int32_t RandomSequence::next()
{
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int32_t>((state_ >> 16) & largest);
}

#else

RandomSequence::RandomSequence()
{
    // Seed 1 spread over the table by 16807 * x mod (2^31 - 1), computed
    // without overflow; then the first 310 values are passed over, as the
    // C library does when it is seeded.
    int32_t word = 1;
    state_[0] = 1;
    for (int i = 1; i < degree; ++i) {
        const int32_t high = word / 127773;
        const int32_t low = word % 127773;
        word = 16807 * low - 2836 * high;
        if (word < 0)
            word += 2147483647;
        state_[i] = static_cast<uint32_t>(word);
    }
    for (int i = 0; i < 10 * degree; ++i)
        next();
}

int32_t RandomSequence::next()
{
    // x[n] = x[n - 31] + x[n - 3] modulo 2^32; the value is its top 31 bits.
    const uint32_t value = state_[front_] += state_[rear_];
    if (++front_ == degree)
        front_ = 0;
    if (++rear_ == degree)
        rear_ = 0;
    return static_cast<int32_t>(value >> 1);
}

#endif

}  // namespace qz5m::synth

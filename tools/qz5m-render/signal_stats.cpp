/*
 * Finds the largest sample magnitude and the root mean square of a block of 16-bit samples; an
 * empty block gives zeros for both.
 */
#include "signal_stats.h"

#include <cmath>
#include <cstdlib>

namespace qz5m::render {

SignalStats measureSignal(std::span<const int16_t> samples)
{
    SignalStats stats;
    if (samples.empty()) {
        return stats;
    }
    double sumOfSquares = 0.0;
    for (int16_t sample : samples) {
        // Widened to int before abs, so -32768 gives 32768 instead of overflowing.
        const int magnitude = std::abs(int(sample));
        stats.peak = magnitude > stats.peak ? magnitude : stats.peak;
        sumOfSquares += double(sample) * double(sample);
    }
    stats.rms = std::sqrt(sumOfSquares / double(samples.size()));
    return stats;
}

}  // namespace qz5m::render

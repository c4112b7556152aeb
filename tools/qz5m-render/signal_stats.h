// Level figures of 16-bit sample data, for the tool's reports.
#pragma once

#include <cstdint>
#include <span>

namespace qz5m::render {

struct SignalStats {
    int peak = 0;      // largest magnitude, 0 to 32768
    double rms = 0.0;  // root mean square, in sample units
};

SignalStats measureSignal(std::span<const int16_t> samples);

}  // namespace qz5m::render

#include "tools/songc/perceived_pitch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace qz5m::songc {

namespace {

constexpr double lowestPartial = 30.0;      // Hz
constexpr double highestPartial = 6000.0;   // Hz
constexpr double partialRange = 0.001;      // energy: 30 dB below the strongest peak
constexpr double harmonicReach = 50.0;      // cents from a harmonic
constexpr size_t minimumTransform = 1 << 17; // zero-padded for fine bins (0.34 Hz at 44.1 kHz)
constexpr int maxDivisor = 8;               // the lowest partial may lie this many harmonics up
constexpr double fundamentalRange = 0.01;   // energy: a hidden fundamental within 20 dB of the strongest peak

// In place, radix 2; the size is a power of two.
void transform(std::vector<std::complex<double>>& a) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k) {
                std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

PerceivedPitch perceivedPitch(const std::vector<double>& x, size_t from, size_t to, double rate, double fundamental) {
    PerceivedPitch result;
    result.frequency = fundamental;
    result.fundamental = fundamental;
    if (to <= from || fundamental <= 0) return result;
    size_t length = to - from;
    size_t n = minimumTransform;
    while (n < length) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < length; ++i) {
        double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length - 1));
        a[i] = x[from + i] * window;
    }
    transform(a);
    double binHz = rate / static_cast<double>(n);
    size_t first = static_cast<size_t>(lowestPartial / binHz) + 1;
    size_t last = std::min(n / 2 - 1, static_cast<size_t>(highestPartial / binHz));
    std::vector<double> power(last + 2);
    double top = 0;
    for (size_t k = first - 1; k <= last + 1; ++k) {
        power[k] = std::norm(a[k]);
        if (k >= first && k <= last) top = std::max(top, power[k]);
    }
    struct Peak {
        double frequency;
        double power;
    };
    std::vector<Peak> peaks;
    for (size_t k = first; k <= last; ++k) {
        if (power[k] < top * partialRange || power[k] < power[k - 1] || power[k] < power[k + 1]) continue;
        // The peak between bins, from a parabola through the log magnitudes.
        double l = std::log(power[k - 1] + 1e-300), c = std::log(power[k]), r = std::log(power[k + 1] + 1e-300);
        double denominator = l - 2 * c + r;
        double shift = denominator != 0 ? 0.5 * (l - r) / denominator : 0;
        peaks.push_back({(static_cast<double>(k) + shift) * binHz, power[k]});
    }
    auto cents = [](double frequency, double reference) { return 1200.0 * std::log2(frequency / reference); };
    // A bright attack can hide the fundamental below its strongest partials:
    // number the harmonics from the lowest partial it is a multiple of.
    const double given = fundamental;
    for (int divisor = maxDivisor; divisor >= 2; --divisor) {
        double candidate = given / divisor;
        bool present = std::any_of(peaks.begin(), peaks.end(), [&](const Peak& peak) {
            return peak.power >= top * fundamentalRange && std::fabs(cents(peak.frequency, candidate)) < harmonicReach;
        });
        if (present && candidate >= lowestPartial) {
            fundamental = candidate;
            break;
        }
    }
    double weightSum = 0, centsSum = 0, loudest = 0;
    for (const Peak& peak : peaks) {
        int harmonic = static_cast<int>(std::lround(peak.frequency / fundamental));
        if (harmonic < 1) continue;
        double offset = cents(peak.frequency, harmonic * fundamental);
        if (std::fabs(offset) > harmonicReach) continue;
        weightSum += peak.power;
        centsSum += peak.power * offset;
        ++result.partials;
        if (peak.power > loudest) {
            loudest = peak.power;
            result.loudestHarmonic = harmonic;
            result.loudestCents = offset;
        }
    }
    result.fundamental = fundamental;
    if (weightSum > 0) result.offsetCents = centsSum / weightSum;
    // In the given partial's octave, so that the tuning keeps its octave.
    int multiple = static_cast<int>(std::lround(given / fundamental));
    result.frequency = multiple * fundamental * std::pow(2.0, result.offsetCents / 1200.0);
    return result;
}

}  // namespace qz5m::songc

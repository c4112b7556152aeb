// The perceived pitch songc-measure tunes by: the strong partials weighted
// by their energy, numbered from the fundamental even when it is weak.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tools/songc/perceived_pitch.h"

namespace qz5m::songc {
namespace {

constexpr double rate = 44100.0;

struct Partial {
    int harmonic;
    double cents;      // off the exact harmonic
    double amplitude;
};

std::vector<double> tone(double fundamental, std::initializer_list<Partial> partials) {
    std::vector<double> x(44100);
    for (const Partial& p : partials) {
        double f = p.harmonic * fundamental * std::pow(2.0, p.cents / 1200.0);
        for (size_t i = 0; i < x.size(); ++i) x[i] += p.amplitude * std::sin(2 * std::numbers::pi * f * i / rate);
    }
    return x;
}

double centsOff(double measured, double fundamental) { return 1200.0 * std::log2(measured / fundamental); }

TEST(PerceivedPitch, WeighsTheStrongPartialsByTheirEnergy) {
    struct Case {
        const char* what;
        std::vector<double> x;
        double given;     // the fundamental songc-measure found
        double expected;  // cents off 220 Hz
    };
    const Case cases[] = {
        {"harmonic partials read the fundamental", tone(220, {{1, 0, 1.0}, {2, 0, 0.5}, {3, 0, 0.3}}), 220, 0},
        // Energies 1 : 4, offsets 0 and -10 cents: (4 * -10) / 5; below, (1.64 * -12) / 1.6625.
        {"a loud flat octave pulls the pitch down", tone(220, {{1, 0, 0.5}, {2, -10, 1.0}}), 220, -8},
        {"a weak fundamental under bright partials keeps its octave",
         tone(220, {{1, 0, 0.15}, {4, -12, 1.0}, {5, -12, 0.8}}), 880 * std::pow(2.0, -12 / 1200.0), -11.84},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PerceivedPitch heard = perceivedPitch(c.x, 4000, 40000, rate, c.given);
        double reference = c.given > 440 ? 880.0 : 220.0;  // the octave asked about
        EXPECT_NEAR(centsOff(heard.frequency, reference), c.expected, 0.5);
    }
}

}  // namespace
}  // namespace qz5m::songc

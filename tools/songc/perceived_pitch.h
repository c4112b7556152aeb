// The pitch a listener hears in a rendered instrument: not only its lowest
// partial, but the strong partials together, each pulling the pitch by how
// far it sits from its harmonic of the fundamental, weighted by its energy.
// A sound whose loudest partial is 10 cents flat of the octave reads about
// 10 cents flat, as it sounds against a pure tone.
#pragma once

#include <cstddef>
#include <vector>

namespace qz5m::songc {

struct PerceivedPitch {
    double fundamental = 0;  // Hz, the partial the harmonics are numbered from
    double frequency = 0;    // Hz, the fundamental moved by the weighted offset
    double offsetCents = 0;  // weighted offset of the partials from their harmonics
    int partials = 0;        // harmonic partials that counted
    int loudestHarmonic = 0; // harmonic number of the strongest partial
    double loudestCents = 0; // and its offset
};

// Over x[from, to) at `rate` frames per second: the spectrum's peaks within
// 30 dB of the strongest, between 30 Hz and 6 kHz, that lie within 50 cents
// of a harmonic of `fundamental` (or of a lower partial that `fundamental`
// is a multiple of), each weighted by its energy.
PerceivedPitch perceivedPitch(const std::vector<double>& x, std::size_t from, std::size_t to, double rate, double fundamental);

}  // namespace qz5m::songc

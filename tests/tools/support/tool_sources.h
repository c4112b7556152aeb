// Small inputs for the song compiler's and songc-measure's tests: a song
// source whose image comes out exactly, and mono WAV files made in code.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qz5m::tools::testing {

// A two-instrument, two-channel song whose layout fits exactly (instrument
// 1's data at 2000, 10 frames; instrument 2's right after its headers), 11
// lines, then body and one pattern placing a note of instrument 1.
inline std::string tinySongSource(const std::string& body = "", uint32_t image = 2313)
{
    return "song \"t\"\nchannels 2\nimage " + std::to_string(image) +
           "\norder 0\ninstrument 1 \"a\"\n data 2000 10\nend\ninstrument 2 \"b\"\n data 2303 5\n loop forward 1 "
           "3\nend\n" +
           body;
}
inline const std::string tinyPattern = "track t 1\n 0 C-4 01\nend\npattern 0 \"p\" 2\n 1 t\nend\n";
inline constexpr std::size_t tinySongImageBytes = 2313;

// A 16-bit mono WAV file at 44,100 Hz.
inline std::vector<uint8_t> monoWav(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    const auto put = [&](uint32_t value, int size) {
        for (int k = 0; k < size; ++k)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (int16_t sample : samples)
        put(static_cast<uint16_t>(sample), 2);
    return bytes;
}

// A steady tone of frequency Hz.
inline std::vector<int16_t> toneSamples(double frequency, int frames)
{
    std::vector<int16_t> samples(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        samples[static_cast<std::size_t>(k)] =
            static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * 3.141592653589793 * frequency * k / 44100.0)));
    return samples;
}

// Noise from a fixed linear congruential sequence: no pitch at all.
inline std::vector<int16_t> noiseSamples(int frames)
{
    std::vector<int16_t> samples(static_cast<std::size_t>(frames));
    uint32_t state = 12345;
    for (int16_t& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768) / 2;
    }
    return samples;
}

// A drum: a sine falling from 150 to 75 Hz over 80 ms, then silence.
inline std::vector<int16_t> kickSamples(int frames)
{
    std::vector<int16_t> samples(static_cast<std::size_t>(frames));
    double phase = 0.0;
    for (int k = 0; k < frames && k < 3528; ++k) {
        phase += 2.0 * 3.141592653589793 * (150.0 - 75.0 * k / 3528.0) / 44100.0;
        samples[static_cast<std::size_t>(k)] = static_cast<int16_t>(std::lround(20000.0 * std::sin(phase)));
    }
    return samples;
}

}  // namespace qz5m::tools::testing

// A 22-channel song shaped like a real one (or with fewer or more channels,
// the first ones the same), made with the XM fixture builder: eight instruments (looping basses, pads and leads, one-shot drums
// and plucks), notes every 2 to 8 rows with vibrato, arpeggio, volume slides
// and portamento, speed 6 at 125 BPM.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/xm_builder.h"

namespace qz5m::test {

// Each cell depends only on row, channel and pattern, so a song with fewer or more channels keeps
// the same cells in the channels it shares with this default.
inline constexpr int songChannels = 22;

inline test::XmBuilder realisticSongBuilder(int channels = songChannels)
{
    constexpr double pi = 3.14159265358979323846;
    // A fixed seed makes the noise, and so the two noise drum samples, identical on every run.
    uint32_t noise = 12345;
    auto nextNoise = [&noise] {
        // A linear congruential step. Bits 16 to 30 are centred, giving values from -16384 to
        // 16383.
        noise = noise * 1103515245u + 12345u;
        return static_cast<int>((noise >> 16) & 0x7FFF) - 16384;
    };
    // Samples shape at frames 0 to frames - 1 and rounds each value to the nearest integer.
    auto wave = [&](int frames, auto shape) {
        std::vector<int> out(static_cast<size_t>(frames));
        for (int k = 0; k < frames; ++k)
            out[static_cast<size_t>(k)] = static_cast<int>(std::lround(shape(k)));
        return out;
    };
    using test::InstrumentSpec;
    using test::SampleSpec;
    // Instrument n + 1 gets samples[n], because they are added in this order. nextNoise() is
    // consumed in this order too, so reordering these entries changes the noise samples. Loop
    // start and length are in frames, and xm() doubles them into bytes for these 16-bit samples.
    const SampleSpec samples[] = {
        SampleSpec::sixteenBitFrames(wave(2000, [](int k) { return 20000.0 * ((k % 100) / 50.0 - 1.0); }))
            .loop(test::fileLoopForward, 0, 2000),
        SampleSpec::sixteenBitFrames(wave(20000, [&](int k) { return 9000.0 * std::sin(k * 2 * pi / 173.0) + 6000.0 * std::sin(k * 2 * pi / 89.0); }))
            .loop(test::fileLoopPingPong, 5000, 15000),
        SampleSpec::sixteenBitFrames(wave(4000, [](int k) { return (k % 80) < 40 ? 12000.0 : -12000.0; }))
            .loop(test::fileLoopForward, 0, 4000),
        SampleSpec::sixteenBitFrames(wave(6000, [&](int k) { return 30000.0 * std::exp(-k / 1500.0) * std::sin(k * 2 * pi / (120.0 + k / 40.0)); })),
        SampleSpec::sixteenBitFrames(wave(8000, [&](int k) { return nextNoise() * 1.5 * std::exp(-k / 1800.0); })),
        SampleSpec::sixteenBitFrames(wave(2000, [&](int k) { return nextNoise() * std::exp(-k / 400.0); })),
        SampleSpec::sixteenBitFrames(wave(30000, [&](int k) { return 7000.0 * std::sin(k * 2 * pi / 211.0) + 0.2 * nextNoise(); }))
            .loop(test::fileLoopForward, 10000, 20000),
        SampleSpec::sixteenBitFrames(wave(12000, [&](int k) { return 25000.0 * std::exp(-k / 3000.0) * std::sin(k * 2 * pi / 97.0); })),
    };

    test::XmBuilder builder;
    // The order plays the four patterns twice.
    builder.channels(channels).speed(6).bpm(125).linearFrequencies(true).order({0, 1, 2, 3, 0, 1, 2, 3});
    // Scale steps in semitones above the base note.
    const int scale[] = {0, 2, 3, 5, 7, 8, 10, 12};
    for (int p = 0; p < 4; ++p) {
        std::vector<test::CellAt> cells;
        for (int row = 0; row < 64; ++row) {
            for (int c = 0; c < channels; ++c) {
                // Channels 0-5 get a note every 2 rows, 6-13 every 4 and the rest every 8. Adding
                // c to row staggers the channels.
                const int every = c < 6 ? 2 : c < 14 ? 4 : 8;
                song::NoteCell cell{};
                if ((row + c) % every == 0) {
                    // For channel 7, row 1 and pattern 0: (1 + 7) % 4 == 0, so the note is 25 + 12
                    // + scale[(0 + 7 + 0) % 8] = 49, the instrument is 8, and the volume is 0x10 +
                    // 32 + (49 + 1) % 33 = 0x41. Volumes range from 0x30 to 0x50.
                    cell.note = static_cast<uint8_t>(25 + 12 * (c % 3) + scale[(row / every + c + p) % 8]);
                    cell.instrument = static_cast<uint8_t>(1 + c % 8);
                    cell.volume = static_cast<uint8_t>(0x10 + 32 + (c * 7 + row) % 33);
                }
                // The effect depends only on the channel, so rows without a note still carry it.
                // The slide up is set only when the row has no note, and channels with c % 5 == 4
                // have no effect.
                switch (c % 5) {
                case 0: cell.effect = 4; cell.param = 0x46; break;       // vibrato
                case 1: cell.effect = 0xA; cell.param = 0x02; break;     // volume slide
                case 2: cell.effect = 0; cell.param = 0x37; break;       // arpeggio
                case 3: if (!cell.note) { cell.effect = 1; cell.param = 0x01; } break;  // slide up
                default: break;
                }
                // Cells that are entirely zero are left out, since pattern() already fills with
                // empty cells.
                if (cell.note || cell.effect || cell.param)
                    cells.push_back({row, c, cell});
            }
        }
        builder.pattern(64, cells);
    }
    for (const SampleSpec& s : samples)
        builder.instrument(InstrumentSpec::withSample(s));
    return builder;
}

}  // namespace qz5m::test

// What a mix sounds like, measured from its channels: each channel's level,
// how much of its energy stands above the rest of the mix, its share of the
// low end, and the mix's loudness as the broadcast loudness measure takes it
// (K-weighted, gated), per section and over the whole.
//
// "Above the rest" is judged in time-frequency cells (46 ms by 21.5 Hz at
// 44,100 Hz): a cell where a channel carries more energy than everything
// else together is one a listener can hear it in. A channel whose energy
// lies mostly in cells another channel owns is masked.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz5m::render {

// In-place discrete Fourier transform of a power-of-two number of values
// (no scaling). Tables are made once per size.
class Fft {
public:
    explicit Fft(std::size_t size);
    std::size_t size() const { return size_; }
    void transform(std::span<std::complex<double>> values) const;

private:
    std::size_t size_;
    std::vector<std::size_t> reversed_;
    std::vector<std::complex<double>> twiddles_;
};

// The loudness measure's weighting: a high shelf (+4 dB above about 1.5 kHz)
// then a high-pass (about 38 Hz), designed for any rate.
class KWeighting {
public:
    explicit KWeighting(double rate);
    double operator()(double x);

private:
    struct Biquad {
        double b0, b1, b2, a1, a2;
        double z1 = 0, z2 = 0;
        double operator()(double x);
    };
    Biquad shelf_;
    Biquad highPass_;
};

// 100 ms of K-weighted stereo: the sum of squares of both sides, and its
// frames (fewer at the end of a section).
struct LoudnessPart {
    double energy = 0;
    int64_t frames = 0;
};

// LUFS of a mean square summed over the sides.
double loudnessOf(double meanSquare);

// Gated loudness of a run of parts: 400 ms blocks a part apart, those under
// -70 LUFS dropped, then those more than 10 LU under the rest; none when
// nothing is left (silence). Fewer than four parts count as one block.
std::optional<double> gatedLoudness(std::span<const LoudnessPart> parts);

// Loudness range of a run of parts: 3 s blocks a part apart, gated at -70
// LUFS and 20 LU under their mean, the spread between the 10th and 95th
// percentiles. None below 3 s or for silence.
std::optional<double> loudnessRange(std::span<const LoudnessPart> parts);

struct ChannelFigures {
    double energy = 0;        // sum of squares of both sides (full scale 1)
    double cellEnergy = 0;    // its energy over the cells
    double aboveEnergy = 0;   // the part of it in cells where it is louder than the rest
    double lowEnergy = 0;     // its energy in the cells from 20 to 120 Hz
    bool startsNotes = false; // a note of it starts in the section

    bool sounds() const { return energy > 0; }
    // 0..1; meaningful where it sounds.
    double aboveShare() const { return cellEnergy > 0 ? aboveEnergy / cellEnergy : 0; }
};

struct SectionFigures {
    int64_t firstFrame = -1;  // -1: never played
    int64_t frames = 0;
    double mixEnergy = 0;     // the mix's sum of squares, both sides
    double mixLowEnergy = 0;  // the mix's energy in the cells from 20 to 120 Hz
    std::optional<double> loudness;
    std::vector<ChannelFigures> channels;

    // A channel's share of the mix's energy from 20 to 120 Hz (0..1, about).
    double lowShare(std::size_t channel) const
    {
        return mixLowEnergy > 0 ? channels[channel].lowEnergy / mixLowEnergy : 0;
    }
};

struct MixFigures {
    int64_t frames = 0;
    double peak = 0;          // of the mix, full scale 1
    double mixEnergy = 0;
    double dc[2] = {0, 0};    // mean of each side
    std::optional<double> loudness;
    std::optional<double> loudnessRange;
    std::vector<SectionFigures> sections;
};

// Takes a mix channel by channel, block by block in order, and measures it.
class MixAnalyser {
public:
    static constexpr std::size_t cellFrames = 2048;  // one spectrum, half overlapped
    static constexpr double lowEnd = 120.0;          // Hz
    static constexpr double lowStart = 20.0;         // below: not heard as bass

    MixAnalyser(int32_t channels, int32_t sections, double rate);

    // frames frames of every channel (channels[c]: interleaved stereo, full
    // scale 1; null for a silent one), all in one section. A change of
    // section closes the spectra and the loudness parts of the last one.
    void add(int32_t section, std::span<const float* const> channels, int32_t frames);
    // A note of the channel starts in the section.
    void noteStarts(int32_t section, int32_t channel);
    MixFigures finish();

private:
    void closeSection();
    void analyseCell();

    int32_t channelCount_;
    double rate_;
    Fft fft_;
    std::vector<double> window_;
    std::size_t lowFirstBin_, lowLastBin_;
    int64_t partFrames_;
    KWeighting weighting_[2];
    MixFigures figures_;
    int32_t section_ = -1;
    // Mono signal of each channel over the cell being filled.
    std::vector<std::vector<float>> cell_;
    std::vector<bool> cellSounds_;
    std::size_t cellFill_ = 0;
    std::size_t cellUnseen_ = 0;  // frames at its end no spectrum has taken yet
    std::vector<std::complex<double>> packed_;
    std::vector<std::vector<std::complex<double>>> spectra_;
    std::vector<std::complex<double>> mixSpectrum_;
    LoudnessPart part_;
    std::vector<LoudnessPart> parts_;
    std::vector<std::size_t> sectionOfPart_;
    double dcSum_[2] = {0, 0};
};

}  // namespace qz5m::render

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

#include <array>
#include <cmath>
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
    int64_t first = 0;  // its first frame in the pass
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

// Octave bands of the mix, by their nominal centres (each from centre/sqrt 2
// to centre*sqrt 2): where a mix puts its energy, as an engineer compares it
// with other songs.
inline constexpr std::array<double, 10> octaveCentres = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
using OctaveBands = std::array<double, octaveCentres.size()>;

// A band's level against all of the energy measured (dB, 0 = all of it).
double bandLevel(const OctaveBands& bands, std::size_t band);

// Energy by pitch class (C, C#, ... B) of the mix's partials from 65 Hz to
// 4 kHz: what is heard as harmony and melody, octave aside.
using Chroma = std::array<double, 12>;

// Third-octave bands (centres 1000 * 2^(k/3) Hz, 25 Hz to 20 kHz), in
// which a listener tells one sound from another.
inline constexpr int thirdOctaveBands = 30;
double thirdOctaveCentre(int band);

struct ChannelFigures {
    double energy = 0;        // sum of squares of both sides (full scale 1)
    double cellEnergy = 0;    // its energy over the cells
    double aboveEnergy = 0;   // the part of it in cells where it is louder than the rest
    double lowEnergy = 0;     // its energy in the cells from 20 to 120 Hz
    bool startsNotes = false; // a note of it starts in the section
    // Over the cells where it plays (within 20 dB of its loudest hundredth):
    // its level over the rest of the mix (the channels that play other
    // instruments) in its own strongest third-octave band, the median in
    // dB, and the share of those cells where it is under the rest there.
    // None where it never plays.
    std::optional<double> overRest;
    double underRestShare = 0;
    // Per cell where it sounds, while the section is measured: its energy
    // and its level over the rest in its strongest band.
    std::vector<std::pair<float, float>> bandCells;

    bool sounds() const { return energy > 0; }
    // 0..1; meaningful where it sounds.
    double aboveShare() const { return cellEnergy > 0 ? aboveEnergy / cellEnergy : 0; }
};

struct SectionFigures {
    int64_t firstFrame = -1;  // -1: never played
    int64_t frames = 0;
    double mixEnergy = 0;     // the mix's sum of squares, both sides
    double mixLowEnergy = 0;  // the mix's energy in the cells from 20 to 120 Hz
    double mixCellEnergy = 0; // the mix's energy over the cells, all frequencies
    double leftRight = 0, left = 0, right = 0;  // sums of L*R, L*L and R*R of the mix
    std::optional<double> loudness;
    OctaveBands bands{};      // the mix's energy per octave band
    std::vector<ChannelFigures> channels;

    // A channel's share of the mix's energy from 20 to 120 Hz (0..1, about).
    double lowShare(std::size_t channel) const
    {
        return mixLowEnergy > 0 ? channels[channel].lowEnergy / mixLowEnergy : 0;
    }
    // The mix's share of its energy from 20 to 120 Hz (0..1).
    double mixLowShare() const { return mixCellEnergy > 0 ? mixLowEnergy / mixCellEnergy : 0; }
    // The correlation of the two sides: 1 for mono, 0 for unrelated sides;
    // none for silence.
    std::optional<double> correlation() const
    {
        if (left <= 0 || right <= 0)
            return std::nullopt;
        return leftRight / std::sqrt(left * right);
    }
};

// A stretch the caller marks (a bar): where it starts and the mix's energy
// in it.
struct MarkedStretch {
    int64_t first = 0;
    int64_t frames = 0;
    double energy = 0;  // sum of squares, both sides
};

struct MixFigures {
    int64_t frames = 0;
    double peak = 0;          // of the mix, full scale 1
    double mixEnergy = 0;
    double dc[2] = {0, 0};    // mean of each side
    std::optional<double> loudness;
    std::optional<double> loudnessRange;
    OctaveBands bands{};
    std::vector<SectionFigures> sections;
    // For measures over stretches other than the sections: the loudness
    // parts of the pass in order, and each spectrum's middle frame with the
    // mix's chroma there.
    std::vector<LoudnessPart> parts;
    std::vector<int64_t> cellMiddles;
    std::vector<Chroma> cellChroma;
    // Each channel's mean square (both sides) in each loudness part.
    std::vector<std::vector<float>> channelParts;
    std::vector<MarkedStretch> marks;
};

// A stretch of the pass (an order position as played) heard against the
// stretches before it.
struct Resemblance {
    int64_t first = 0;
    int64_t frames = 0;
    std::optional<double> loudness;  // gated, as the sections'
    int32_t closest = -1;            // the earlier stretch it is most like; -1: first or silent
    double similarity = 0;           // to that one, -1..1
    int shift = 0;                   // semitones this one lies above it (with anyKey)
};

// Slots a stretch is cut into for its chroma sequence: a beat each in a
// four-bar pattern; or a bar each.
inline constexpr int resemblanceSlots = 16;
inline constexpr int barSlots = 4;

// The stretches start at `starts` (rising; the last runs to the end of the
// pass). Each is cut into `slots` equal slots, each slot's chroma taken
// less its mean and scaled to length 1 (so a noise's flat chroma counts
// for nothing); two stretches' similarity is the mean of their slots'
// cosines: 1 for the same notes slot by slot, about 0 for unrelated ones.
// With anyKey the earlier stretch is also heard transposed by each of the
// twelve semitones, and the closest key counts: a passage played again a
// tone higher is still a repeat. Stretches under two slots of spectra long,
// and silent ones, are compared with none.
std::vector<Resemblance> resemblances(const MixFigures& figures, std::span<const int64_t> starts,
                                      int slots = resemblanceSlots, bool anyKey = false);

// Takes a mix channel by channel, block by block in order, and measures it.
class MixAnalyser {
public:
    static constexpr std::size_t cellFrames = 2048;  // one spectrum, half overlapped
    static constexpr double lowEnd = 120.0;          // Hz
    static constexpr double lowStart = 20.0;         // below: not heard as bass
    // The octave bands from spectra of their own, long enough (2.7 Hz a
    // bin) to tell 31.5 Hz from 63 Hz.
    static constexpr std::size_t bandFrames = 16384;

    MixAnalyser(int32_t channels, int32_t sections, double rate);

    // frames frames of every channel (channels[c]: interleaved stereo, full
    // scale 1; null for a silent one), all in one section. A change of
    // section closes the spectra and the loudness parts of the last one.
    void add(int32_t section, std::span<const float* const> channels, int32_t frames);
    // A note of the channel starts in the section.
    void noteStarts(int32_t section, int32_t channel);
    // A marked stretch (a bar) starts at the next frame added.
    void mark();
    // The channel plays this instrument from now on (0: none known). A
    // channel is heard over the rest of the mix less the channels that play
    // its instrument too: its echoes and the other voices of its chords
    // sound with it, not over it.
    void playsInstrument(int32_t channel, int32_t instrument);
    MixFigures finish();

private:
    void closeSection();
    void closePart(std::size_t section);
    static void settleOverRest(ChannelFigures& channel);
    void analyseCell(int64_t middle);
    void analyseBands();

    int32_t channelCount_;
    double rate_;
    Fft fft_;
    std::vector<double> window_;
    std::size_t lowFirstBin_, lowLastBin_;
    std::vector<int> bandOfBin_;    // -1: in none (of the band spectra)
    std::vector<int> chromaOfBin_;  // -1: outside the chroma's range
    std::vector<int> thirdOfBin_;   // -1: outside the third-octave bands
    std::vector<double> partChannels_;  // each channel's energy in the part being filled
    std::vector<int32_t> instrumentOf_;  // each channel's instrument now; 0 none known
    std::vector<std::complex<double>> sameSpectrum_;
    int64_t frame_ = 0;             // frames taken so far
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
    Fft bandFft_;
    std::vector<double> bandWindow_;
    std::vector<double> bandSignal_;  // the mix, mono, over the band spectrum being filled
    std::size_t bandFill_ = 0;
    std::size_t bandUnseen_ = 0;
    std::vector<std::complex<double>> bandSpectrum_;
    LoudnessPart part_;
    std::vector<LoudnessPart> parts_;
    std::vector<std::size_t> sectionOfPart_;
    double dcSum_[2] = {0, 0};
};

}  // namespace qz5m::render

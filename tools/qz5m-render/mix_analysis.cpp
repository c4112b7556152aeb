/*
 * Measures a rendered mix for reporting. MixAnalyser takes per-channel interleaved stereo blocks,
 * each tagged with a section index. From them it sums energies, stereo products, peak and DC, and
 * it cuts the mix into roughly 100 ms K-weighted parts for gated loudness. It also analyses
 * half-overlapping FFT cells for channel spectra, chroma and third-octave masking, and
 * half-overlapping longer frames for octave bands. A change of section flushes the open cell, band
 * frame and part. finish computes overall, per-section and range loudness and each channel's
 * masking medians. resemblances later compares stretches of the song by their chroma sequences.
 */
#include "mix_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz5m::render {

namespace {

constexpr double absoluteGate = -70.0;   // LUFS
constexpr double relativeGate = -10.0;   // LU under the blocks kept by the absolute gate
constexpr double rangeRelativeGate = -20.0;
// Block lengths are counted in parts of about a tenth of a second each (partFrames_). At 44100 Hz
// a part is 4410 frames, so a block is 17640.
constexpr int blockParts = 4;            // 400 ms
constexpr int rangeBlockParts = 30;      // 3 s

// Linear interpolation between the closest ranks, as most tools take it.
double percentile(std::vector<double> values, double p)
{
    // Expects at least one value. For {1,2,3,4,5} at p 95: at = 3.8, below = 3 and above = 4,
    // giving 4 + (5 − 4) × 0.8 = 4.8.
    std::sort(values.begin(), values.end());
    const double at = p / 100.0 * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

// Mean squares of the blocks of `length` parts, a part apart; one block of
// all of them when there are fewer.
std::vector<double> blockMeanSquares(std::span<const LoudnessPart> parts, std::size_t length)
{
    std::vector<double> blocks;
    // Blocks slide one part at a time. Ten parts with length 4 give 7 blocks, starting at parts 0
    // to 6, while three parts give one block of all three.
    const std::size_t count = parts.size() < length ? 1 : parts.size() - length + 1;
    for (std::size_t first = 0; first < count; ++first) {
        double energy = 0;
        int64_t frames = 0;
        for (std::size_t k = first; k < std::min(first + length, parts.size()); ++k) {
            energy += parts[k].energy;
            frames += parts[k].frames;
        }
        // A block with no frames is skipped rather than divided by zero.
        if (frames > 0)
            blocks.push_back(energy / static_cast<double>(frames));
    }
    return blocks;
}

double meanOf(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

}  // namespace

// Band 16 is 1000 Hz, and each band is a third of an octave. Band 19 is 2000 Hz and band 13 is 500
// Hz.
double thirdOctaveCentre(int band) { return 1000.0 * std::pow(2.0, (band - 16) / 3.0); }

double bandLevel(const OctaveBands& bands, std::size_t band)
{
    double total = 0;
    for (double energy : bands)
        total += energy;
    // The band's share of the total energy, in dB. A quarter of the total gives about −6.0 dB. The
    // 1e-30 floors keep the logarithm finite for silent bands and silent totals.
    return 10.0 * std::log10(std::max(bands[band], 1e-30) / std::max(total, 1e-30));
}

std::vector<Resemblance> resemblances(const MixFigures& figures, std::span<const int64_t> starts, int slotCount,
                                      bool anyKey)
{
    std::vector<Resemblance> stretches(starts.size());
    // A slot count below 1 counts as one slot.
    const auto slots = static_cast<std::size_t>(std::max(slotCount, 1));
    std::vector<std::vector<Chroma>> sequences(starts.size(), std::vector<Chroma>(slots));
    std::vector<bool> comparable(starts.size());
    for (std::size_t s = 0; s < starts.size(); ++s) {
        Resemblance& stretch = stretches[s];
        stretch.first = starts[s];
        // Each stretch runs to the next start, and the last one runs to the end of the figures.
        // Starts out of order give length 0, not a negative length.
        stretch.frames = std::max<int64_t>(0, (s + 1 < starts.size() ? starts[s + 1] : figures.frames) - starts[s]);
        std::vector<LoudnessPart> own;
        for (const LoudnessPart& part : figures.parts) {
            if (part.first >= stretch.first && part.first < stretch.first + stretch.frames)
                own.push_back(part);
        }
        stretch.loudness = gatedLoudness(own);
        auto& sequence = sequences[s];
        for (auto& slot : sequence)
            slot.fill(0);
        for (std::size_t c = 0; c < figures.cellMiddles.size(); ++c) {
            const int64_t at = figures.cellMiddles[c] - stretch.first;
            if (at < 0 || at >= stretch.frames)
                continue;
            // A cell falls in the slot proportional to where its middle lies. At frame 600 of a
            // 1000-frame stretch with 4 slots, it lands in slot 600 × 4 / 1000 = 2.
            auto& slot = sequence[static_cast<std::size_t>(at * static_cast<int64_t>(slots) / stretch.frames)];
            for (std::size_t k = 0; k < slot.size(); ++k)
                slot[k] += figures.cellChroma[c][k];
        }
        // Each slot is centred and scaled to unit length, so the dot product of two slots is their
        // correlation, from −1 to 1. A flat or empty slot becomes all zeros and adds nothing.
        for (Chroma& slot : sequence) {
            double mean = 0;
            for (double v : slot)
                mean += v / static_cast<double>(slot.size());
            double length = 0;
            for (double& v : slot) {
                v -= mean;
                length += v * v;
            }
            length = std::sqrt(length);
            for (double& v : slot)
                v = length > 1e-12 ? v / length : 0.0;
        }
        // A silent stretch (a stop) sounds like nothing, whatever its faint tails' pitch.
        comparable[s] = stretch.loudness &&
                        stretch.frames >= 2 * static_cast<int64_t>(MixAnalyser::cellFrames) * static_cast<int64_t>(slots);
    }
    // Only a loud enough stretch is compared, and only if it averages at least two cells per slot.
    // It is compared with every earlier comparable stretch.
    for (std::size_t s = 0; s < starts.size(); ++s) {
        if (!comparable[s])
            continue;
        for (std::size_t earlier = 0; earlier < s; ++earlier) {
            if (!comparable[earlier])
                continue;
            // The shift rotates this stretch's pitch classes against the earlier one's. A reported
            // shift above 6 wraps to a negative one, so 7 is reported as −5.
            for (int shift = 0; shift < (anyKey ? 12 : 1); ++shift) {
                double sum = 0;
                for (std::size_t slot = 0; slot < slots; ++slot) {
                    for (std::size_t k = 0; k < 12; ++k)
                        sum += sequences[s][slot][(k + static_cast<std::size_t>(shift)) % 12] * sequences[earlier][slot][k];
                }
                // The mean of per-slot correlations, so it lies between −1 and 1.
                const double similarity = sum / static_cast<double>(slots);
                // The first candidate is taken while closest is still negative. After that only a
                // strictly higher similarity wins, so ties keep the earlier stretch and the
                // smaller shift.
                if (stretches[s].closest < 0 || similarity > stretches[s].similarity) {
                    stretches[s].closest = static_cast<int32_t>(earlier);
                    stretches[s].similarity = similarity;
                    stretches[s].shift = shift > 6 ? shift - 12 : shift;
                }
            }
        }
    }
    return stretches;
}

// Builds the bit-reversal table and the twiddles e^(−2πik/N) for a radix-2 transform. Size 8 maps
// index 1 (001) to 4 (100). bits is rounded up, so the size is meant to be a power of two.
Fft::Fft(std::size_t size) : size_(size), reversed_(size), twiddles_(size / 2)
{
    int bits = 0;
    while ((std::size_t{1} << bits) < size)
        ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        reversed_[i] = r;
    }
    for (std::size_t k = 0; k < size / 2; ++k)
        twiddles_[k] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size));
}

// Runs in place and unnormalised: a bit-reversal swap, then log2(size) butterfly stages. In each
// stage, the twiddle index k × stride picks e^(−2πik/(2·half)). values must hold at least size_
// elements.
void Fft::transform(std::span<std::complex<double>> values) const
{
    for (std::size_t i = 0; i < size_; ++i) {
        if (i < reversed_[i])
            std::swap(values[i], values[reversed_[i]]);
    }
    for (std::size_t half = 1; half < size_; half *= 2) {
        const std::size_t stride = size_ / (2 * half);
        for (std::size_t start = 0; start < size_; start += 2 * half) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> odd = values[start + k + half] * twiddles_[k * stride];
                values[start + k + half] = values[start + k] - odd;
                values[start + k] += odd;
            }
        }
    }
}

// Transposed direct form II with two state values. The coefficients are divided by a0, so y needs
// no final scaling; the member order matches the brace lists below.
double KWeighting::Biquad::operator()(double x)
{
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

KWeighting::KWeighting(double rate)
{
    // The standard gives coefficients for 48 kHz; these are the analogue
    // prototypes they come from, warped to the rate.
    {
        const double gain = 3.999843853973347, q = 0.7071752369554196, f0 = 1681.974450955533;
        // Bilinear transform with prewarping: k = tan(π f0 / rate), so the filter's corner lands
        // at f0 at any rate.
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double vh = std::pow(10.0, gain / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double q = 0.5003270373238773, f0 = 38.13547087602444;
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        highPass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

// The shelf runs first, then the high-pass.
double KWeighting::operator()(double x) { return highPass_(shelf_(x)); }

// Silence floors at about −300.7, well under the −70 absolute gate.
double loudnessOf(double meanSquare) { return -0.691 + 10.0 * std::log10(std::max(meanSquare, 1e-30)); }

namespace {

// The blocks' mean squares louder than the absolute gate.
std::vector<double> absoluteGatedBlocks(std::span<const LoudnessPart> parts, std::size_t partsPerBlock)
{
    std::vector<double> kept = blockMeanSquares(parts, partsPerBlock);
    // A block exactly at the gate is dropped, as with the relative gate.
    std::erase_if(kept, [](double block) { return loudnessOf(block) <= absoluteGate; });
    return kept;
}

}  // namespace

std::optional<double> gatedLoudness(std::span<const LoudnessPart> parts)
{
    // Two gates: absolute, then relative to the mean energy of what survives. With blocks at −20
    // and −40, the mean's loudness is about −22.97, so the gate is −32.97. The −40 block goes, and
    // the result is −20.
    std::vector<double> kept = absoluteGatedBlocks(parts, blockParts);
    if (kept.empty())
        return std::nullopt;
    const double gate = loudnessOf(meanOf(kept)) + relativeGate;
    std::erase_if(kept, [gate](double block) { return loudnessOf(block) <= gate; });
    return loudnessOf(meanOf(kept));
}

std::optional<double> loudnessRange(std::span<const LoudnessPart> parts)
{
    // Fewer than 30 parts (about 3 s) leaves no block to measure, so there is no range.
    if (parts.size() < rangeBlockParts)
        return std::nullopt;
    const std::vector<double> kept = absoluteGatedBlocks(parts, rangeBlockParts);
    if (kept.empty())
        return std::nullopt;
    // The gate sits 20 below the mean's loudness. The range is the spread between the 10th and
    // 95th percentiles of the levels kept.
    const double gate = loudnessOf(meanOf(kept)) + rangeRelativeGate;
    std::vector<double> levels;
    for (double block : kept) {
        if (loudnessOf(block) > gate)
            levels.push_back(loudnessOf(block));
    }
    return percentile(levels, 95) - percentile(levels, 10);
}

// The low bins run from the first bin at or above lowStart to the last bin below lowEnd.
// partFrames_ is a tenth of the rate, rounded: 44100 gives 4410. There is one K-weighting filter
// per stereo side.
MixAnalyser::MixAnalyser(int32_t channels, int32_t sections, double rate)
    : channelCount_(channels),
      rate_(rate),
      fft_(cellFrames),
      window_(cellFrames),
      lowFirstBin_(static_cast<std::size_t>(std::ceil(lowStart * cellFrames / rate))),
      lowLastBin_(static_cast<std::size_t>(std::ceil(lowEnd * cellFrames / rate)) - 1),
      partFrames_(std::llround(rate / 10)),
      weighting_{KWeighting(rate), KWeighting(rate)},
      cell_(static_cast<std::size_t>(channels), std::vector<float>(cellFrames)),
      cellSounds_(static_cast<std::size_t>(channels)),
      packed_(cellFrames),
      spectra_(static_cast<std::size_t>(channels), std::vector<std::complex<double>>(cellFrames / 2 + 1)),
      mixSpectrum_(cellFrames / 2 + 1),
      bandFft_(bandFrames),
      bandWindow_(bandFrames),
      bandSignal_(bandFrames),
      bandSpectrum_(bandFrames)
{
    // Hann window over the band frame.
    for (std::size_t i = 0; i < bandFrames; ++i)
        bandWindow_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / bandFrames);
    bandOfBin_.assign(bandFrames / 2 + 1, -1);
    // Bin k of the band frame lies at k × rate / bandFrames Hz. It goes to the octave whose range
    // [centre/√2, centre·√2) holds it, and where ranges meet the later band wins. Bin 0 and bins
    // outside every range stay −1.
    for (std::size_t k = 1; k < bandOfBin_.size(); ++k) {
        const double hertz = static_cast<double>(k) * rate / bandFrames;
        for (std::size_t b = 0; b < octaveCentres.size(); ++b) {
            if (hertz >= octaveCentres[b] / std::numbers::sqrt2 && hertz < octaveCentres[b] * std::numbers::sqrt2)
                bandOfBin_[k] = static_cast<int>(b);
        }
    }
    const std::size_t bins = cellFrames / 2 + 1;
    chromaOfBin_.assign(bins, -1);
    for (std::size_t k = 1; k < bins; ++k) {
        const double hertz = static_cast<double>(k) * rate / cellFrames;
        // A bin counts for the pitch class nearest its frequency (A = 9).
        if (hertz >= 65.0 && hertz <= 4000.0) {
            // Semitones from A440, rounded. Adding 9 makes C class 0: 261.6 Hz is −9 semitones,
            // giving 0. The double modulo keeps negatives in range: −14 gives 7, which is G.
            const long semitones = std::lround(12.0 * std::log2(hertz / 440.0));
            chromaOfBin_[k] = static_cast<int>(((semitones + 9) % 12 + 12) % 12);
        }
    }
    thirdOfBin_.assign(bins, -1);
    for (std::size_t k = 1; k < bins; ++k) {
        const double hertz = static_cast<double>(k) * rate / cellFrames;
        // The inverse of thirdOctaveCentre, rounded: 2000 Hz gives band 19. Bins outside 0 to
        // thirdOctaveBands − 1 are left out.
        const long band = std::lround(3.0 * std::log2(hertz / 1000.0)) + 16;
        if (band >= 0 && band < thirdOctaveBands)
            thirdOfBin_[k] = static_cast<int>(band);
    }
    for (std::size_t i = 0; i < cellFrames; ++i)
        window_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / cellFrames);
    partChannels_.assign(static_cast<std::size_t>(channels), 0.0);
    instrumentOf_.assign(static_cast<std::size_t>(channels), 0);
    sameSpectrum_.resize(bins);
    figures_.channelParts.resize(static_cast<std::size_t>(channels));
    figures_.sections.resize(static_cast<std::size_t>(sections));
    for (SectionFigures& section : figures_.sections)
        section.channels.resize(static_cast<std::size_t>(channels));
}

void MixAnalyser::noteStarts(int32_t section, int32_t channel)
{
    figures_.sections.at(static_cast<std::size_t>(section)).channels.at(static_cast<std::size_t>(channel)).startsNotes =
        true;
}

// Each mark collects the mix energy and frame count from the current frame until the next mark.
void MixAnalyser::mark() { figures_.marks.push_back({frame_, 0, 0}); }

void MixAnalyser::playsInstrument(int32_t channel, int32_t instrument)
{
    if (channel >= 0 && static_cast<std::size_t>(channel) < instrumentOf_.size())
        instrumentOf_[static_cast<std::size_t>(channel)] = instrument;
}

// A channel's part value is its mean square per sample over both sides. max(frames, 1) avoids a
// division by zero, and sectionOfPart_ stays index-aligned with parts_.
void MixAnalyser::closePart(std::size_t section)
{
    parts_.push_back(part_);
    sectionOfPart_.push_back(section);
    for (std::size_t c = 0; c < partChannels_.size(); ++c) {
        figures_.channelParts[c].push_back(
            static_cast<float>(partChannels_[c] / (2.0 * static_cast<double>(std::max<int64_t>(part_.frames, 1)))));
        partChannels_[c] = 0;
    }
    part_ = {};
}

void MixAnalyser::add(int32_t section, std::span<const float* const> channels, int32_t frames)
{
    // A new section index flushes the previous section's open cell, band frame and part, so none
    // of them spans two sections. channels holds one pointer per channel, or null, each to 2 ×
    // frames interleaved floats.
    if (section != section_) {
        closeSection();
        section_ = section;
    }
    SectionFigures& figures = figures_.sections.at(static_cast<std::size_t>(section));
    // Recorded the first time this section gets frames, as the song-wide frame count at that
    // point.
    if (figures.firstFrame < 0)
        figures.firstFrame = figures_.frames;
    for (int32_t f = 0; f < frames; ++f) {
        double mix[2] = {0, 0};
        for (std::size_t c = 0; c < channels.size(); ++c) {
            if (!channels[c])
                continue;
            const double left = channels[c][2 * f], right = channels[c][2 * f + 1];
            mix[0] += left;
            mix[1] += right;
            figures.channels[c].energy += left * left + right * right;
            partChannels_[c] += left * left + right * right;
            cell_[c][cellFill_] = static_cast<float>(0.5 * (left + right));
            cellSounds_[c] = cellSounds_[c] || left != 0 || right != 0;
        }
        // Channels not passed in this block contribute silence to the cell.
        for (std::size_t c = channels.size(); c < cell_.size(); ++c)
            cell_[c][cellFill_] = 0;
        figures.mixEnergy += mix[0] * mix[0] + mix[1] * mix[1];
        figures.leftRight += mix[0] * mix[1];
        figures.left += mix[0] * mix[0];
        figures.right += mix[1] * mix[1];
        if (!figures_.marks.empty()) {
            figures_.marks.back().energy += mix[0] * mix[0] + mix[1] * mix[1];
            ++figures_.marks.back().frames;
        }
        // The peak is taken over the summed mix, not over single channels.
        figures_.peak = std::max({figures_.peak, std::abs(mix[0]), std::abs(mix[1])});
        for (int side = 0; side < 2; ++side) {
            // The DC sums use the raw mix. The part energy adds both K-weighted sides together.
            dcSum_[side] += mix[side];
            const double weighted = weighting_[side](mix[side]);
            part_.energy += weighted * weighted;
        }
        bandSignal_[bandFill_] = 0.5 * (mix[0] + mix[1]);
        ++bandUnseen_;
        // Band frames overlap by half, like cells. bandUnseen_ counts frames not yet analysed,
        // which closeSection flushes.
        if (++bandFill_ == bandFrames) {
            analyseBands();
            std::copy(bandSignal_.begin() + bandFrames / 2, bandSignal_.end(), bandSignal_.begin());
            bandFill_ = bandFrames / 2;
            bandUnseen_ = 0;
        }
        // frame_ counts across all sections, so part starts and cell middles are song positions.
        if (part_.frames == 0)
            part_.first = frame_;
        ++frame_;
        if (++part_.frames == partFrames_)
            closePart(static_cast<std::size_t>(section));
        ++cellUnseen_;
        if (++cellFill_ == cellFrames) {
            // The cell has just filled, so its middle lies cellFrames/2 frames before the current
            // frame count.
            analyseCell(frame_ - static_cast<int64_t>(cellFrames / 2));
            // Half overlapped: the second half begins the next cell.
            for (auto& signal : cell_)
                std::copy(signal.begin() + cellFrames / 2, signal.end(), signal.begin());
            cellFill_ = cellFrames / 2;
            cellUnseen_ = 0;
        }
    }
    figures.frames += frames;
    figures_.frames += frames;
}

void MixAnalyser::analyseCell(int64_t middle)
{
    SectionFigures& figures = figures_.sections[static_cast<std::size_t>(section_)];
    const std::size_t bins = cellFrames / 2 + 1;
    std::fill(mixSpectrum_.begin(), mixSpectrum_.end(), std::complex<double>{});
    std::vector<std::size_t> sounding;
    for (std::size_t c = 0; c < cell_.size(); ++c) {
        if (cellSounds_[c])
            sounding.push_back(c);
    }
    // Two real signals in one transform: one as the real part, the other as
    // the imaginary part, told apart by the symmetry of real spectra.
    for (std::size_t i = 0; i < sounding.size(); i += 2) {
        // With an odd count, the last sounding channel is transformed alone, with a zero imaginary
        // part.
        const std::size_t a = sounding[i];
        const bool pair = i + 1 < sounding.size();
        const std::size_t b = pair ? sounding[i + 1] : a;
        for (std::size_t n = 0; n < cellFrames; ++n)
            packed_[n] = {cell_[a][n] * window_[n], pair ? cell_[b][n] * window_[n] : 0.0};
        fft_.transform(packed_);
        for (std::size_t k = 0; k < bins; ++k) {
            const std::complex<double> x = packed_[k];
            const std::complex<double> mirror = std::conj(packed_[(cellFrames - k) % cellFrames]);
            // A = (Z[k] + conj Z[N−k]) / 2 and B = (Z[k] − conj Z[N−k]) / 2i. Multiplying by −0.5i
            // is that division. At k = 0 the mirror index wraps to 0.
            spectra_[a][k] = 0.5 * (x + mirror);
            if (pair)
                spectra_[b][k] = std::complex<double>(0, -0.5) * (x - mirror);
        }
    }
    // Only sounding channels are summed. A silent channel's spectra_ entry may still hold an older
    // cell's values.
    for (std::size_t c : sounding) {
        for (std::size_t k = 0; k < bins; ++k)
            mixSpectrum_[k] += spectra_[c][k];
    }
    for (std::size_t k = lowFirstBin_; k <= lowLastBin_; ++k)
        figures.mixLowEnergy += std::norm(mixSpectrum_[k]);
    for (std::size_t k = 0; k < bins; ++k)
        figures.mixCellEnergy += std::norm(mixSpectrum_[k]);
    // Chroma from magnitudes, so that a loud bass does not outweigh the
    // harmony above it.
    Chroma chroma{};
    for (std::size_t k = 0; k < bins; ++k) {
        if (chromaOfBin_[k] >= 0)
            chroma[static_cast<std::size_t>(chromaOfBin_[k])] += std::abs(mixSpectrum_[k]);
    }
    figures_.cellMiddles.push_back(middle);
    figures_.cellChroma.push_back(chroma);
    for (std::size_t c : sounding) {
        ChannelFigures& channel = figures.channels[c];
        std::array<double, thirdOctaveBands> ownBands{}, restBands{};
        double cellOwn = 0;
        // What plays its instrument, itself included.
        std::copy(spectra_[c].begin(), spectra_[c].end(), sameSpectrum_.begin());
        for (std::size_t other : sounding) {
            // Channels sharing a nonzero instrument are summed together, so in the band measure a
            // channel is never masked by another voice of its own instrument. Instrument 0 is
            // never grouped.
            if (other != c && instrumentOf_[c] != 0 && instrumentOf_[other] == instrumentOf_[c]) {
                for (std::size_t k = 0; k < bins; ++k)
                    sameSpectrum_[k] += spectra_[other][k];
            }
        }
        for (std::size_t k = 0; k < bins; ++k) {
            const double own = std::norm(spectra_[c][k]);
            const double rest = std::norm(mixSpectrum_[k] - spectra_[c][k]);
            cellOwn += own;
            // A bin counts as above when the channel outweighs everything else in the mix, its own
            // instrument's other voices included.
            if (own > rest)
                channel.aboveEnergy += own;
            if (k >= lowFirstBin_ && k <= lowLastBin_)
                channel.lowEnergy += own;
            if (const int band = thirdOfBin_[k]; band >= 0) {
                ownBands[static_cast<std::size_t>(band)] += own;
                restBands[static_cast<std::size_t>(band)] += std::norm(mixSpectrum_[k] - sameSpectrum_[k]);
            }
        }
        channel.cellEnergy += cellOwn;
        // The channel's strongest third-octave band, and how far it stands over the rest there.
        // Own 1.0 against rest 0.01 gives 20 dB. The 1e-6 floor caps the result at 60 dB.
        const auto strongest = static_cast<std::size_t>(std::max_element(ownBands.begin(), ownBands.end()) - ownBands.begin());
        if (ownBands[strongest] > 0) {
            // A band the rest leaves silent counts as 60 dB over it.
            const double over = 10.0 * std::log10(ownBands[strongest] / std::max(restBands[strongest], ownBands[strongest] * 1e-6));
            channel.bandCells.emplace_back(static_cast<float>(cellOwn), static_cast<float>(over));
        }
    }
    // A channel silent in the second half starts the next cell silent.
    for (std::size_t c = 0; c < cell_.size(); ++c)
        cellSounds_[c] = std::any_of(cell_[c].begin() + cellFrames / 2, cell_[c].end(), [](float v) { return v != 0; });
}

void MixAnalyser::analyseBands()
{
    for (std::size_t n = 0; n < bandFrames; ++n)
        bandSpectrum_[n] = bandSignal_[n] * bandWindow_[n];
    bandFft_.transform(bandSpectrum_);
    // Octave energies accumulate per section. Each section's frames start a fresh band frame.
    OctaveBands& bands = figures_.sections[static_cast<std::size_t>(section_)].bands;
    for (std::size_t k = 0; k < bandOfBin_.size(); ++k) {
        if (bandOfBin_[k] >= 0)
            bands[static_cast<std::size_t>(bandOfBin_[k])] += std::norm(bandSpectrum_[k]);
    }
}

void MixAnalyser::closeSection()
{
    // Nothing is open before the first add, or after finish.
    if (section_ < 0)
        return;
    // The partial band frame is zero-padded, so its last frames still count.
    if (bandUnseen_ > 0) {
        std::fill(bandSignal_.begin() + static_cast<std::ptrdiff_t>(bandFill_), bandSignal_.end(), 0.0);
        analyseBands();
    }
    std::fill(bandSignal_.begin(), bandSignal_.end(), 0.0);
    bandFill_ = 0;
    bandUnseen_ = 0;
    // The cell's unseen end, padded with silence; each section is cut into
    // cells of its own.
    if (cellUnseen_ > 0) {
        for (auto& signal : cell_)
            std::fill(signal.begin() + static_cast<std::ptrdiff_t>(cellFill_), signal.end(), 0.0f);
        // The middle of the filled part: with 300 frames filled at frame 1000, the cell starts at
        // 700, and the middle passed is 850.
        analyseCell(frame_ - static_cast<int64_t>(cellFill_) + static_cast<int64_t>(cellFill_ / 2));
    }
    for (auto& signal : cell_)
        std::fill(signal.begin(), signal.end(), 0.0f);
    std::fill(cellSounds_.begin(), cellSounds_.end(), false);
    cellFill_ = 0;
    cellUnseen_ = 0;
    // A section's last part may be shorter than partFrames_. Loudness blocks weigh it by its real
    // frame count.
    if (part_.frames > 0)
        closePart(static_cast<std::size_t>(section_));
}

// The cells where the channel plays: within 20 dB of its loudest hundredth
// (a channel may play in a small part of a section), so that its tails and
// the gaps between its notes do not count as masked.
void MixAnalyser::settleOverRest(ChannelFigures& channel)
{
    auto& cells = channel.bandCells;
    if (cells.empty())
        return;
    std::vector<double> energies;
    for (const auto& cell : cells)
        energies.push_back(cell.first);
    // The floor is 20 dB under the 99th percentile energy. overRest is the median over the cells
    // kept, and underRestShare is the share of those cells that lie under the rest.
    const double floor = percentile(energies, 99) * 0.01;
    std::vector<double> levels;
    int under = 0;
    for (const auto& cell : cells) {
        if (cell.first < floor)
            continue;
        levels.push_back(cell.second);
        under += cell.second < 0 ? 1 : 0;
    }
    if (!levels.empty()) {
        channel.overRest = percentile(levels, 50);
        channel.underRestShare = static_cast<double>(under) / static_cast<double>(levels.size());
    }
    // The cells are freed once their medians are settled.
    cells = {};
}

MixFigures MixAnalyser::finish()
{
    closeSection();
    section_ = -1;
    figures_.parts = parts_;
    // Whole-song loudness gates all parts together, not the section loudnesses.
    figures_.loudness = gatedLoudness(parts_);
    figures_.loudnessRange = loudnessRange(parts_);
    for (std::size_t s = 0; s < figures_.sections.size(); ++s) {
        std::vector<LoudnessPart> own;
        for (std::size_t p = 0; p < parts_.size(); ++p) {
            if (sectionOfPart_[p] == s)
                own.push_back(parts_[p]);
        }
        figures_.sections[s].loudness = gatedLoudness(own);
        for (ChannelFigures& channel : figures_.sections[s].channels)
            settleOverRest(channel);
        // The song-wide mix energy and octave bands are sums over the sections.
        figures_.mixEnergy += figures_.sections[s].mixEnergy;
        for (std::size_t b = 0; b < figures_.bands.size(); ++b)
            figures_.bands[b] += figures_.sections[s].bands[b];
    }
    for (int side = 0; side < 2; ++side)
        figures_.dc[side] = figures_.frames > 0 ? dcSum_[side] / static_cast<double>(figures_.frames) : 0;
    return figures_;
}

}  // namespace qz5m::render

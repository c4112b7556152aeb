// songc-measure: measures rendered instrument samples for tuning the song.
//
//   songc-measure [OPTIONS] FILE.wav
//
// Prints the sample's length, peak and RMS, its fundamental (measured over
// many periods of the steady part, by autocorrelation), the relative note
// and finetune that put that fundamental on equal temperament in a linear
// XM (C-4 = middle C), with the residual in cents, and, when asked, a loop
// near START..END whose splice is the smoothest. A sound without a steady
// pitch (a drum) gets no tuning.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "input_file.h"
#include "termination.h"
#include "tool_conventions.h"
#include "tools/songc/perceived_pitch.h"

namespace {

using namespace qz5m;

constexpr const char* toolName = "songc-measure";
constexpr std::size_t fewestFrames = 2048;  // what the period search needs
// The waveform's correlation with itself a period on (the waveform's own,
// or a few of the fundamental's), below which the sound has no steady pitch
// to tune: the song's pitched instruments reach 0.85 and more, its noises
// and drums 0.72 at most.
constexpr double steadyPitchCorrelation = 0.8;
constexpr int fundamentalPeriodsTried = 4;

constexpr double sampleRate = 44100.0;
constexpr double middleRate = 8363.0;  // playback rate of relative note 0 at C-4

int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", toolName, message.c_str());
    return tools::exitFailure;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads the first channel of a 16-bit PCM or 32-bit float WAV file.
bool readWav(const std::string& path, std::vector<double>& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!tools::readWholeInput(path, bytes, error))
        return false;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "'" + path + "' is not a WAV file";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = le32(bytes.data() + at + 4);
        const uint8_t* body = bytes.data() + at + 8;
        if (at + 8 + size > bytes.size()) size = static_cast<uint32_t>(bytes.size() - at - 8);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format = le16(body);
            channels = le16(body + 2);
            bits = le16(body + 14);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (channels == 0) break;
            size_t frameBytes = static_cast<size_t>(channels) * bits / 8;
            if (format == 1 && bits == 16) {
                for (size_t i = 0; i + frameBytes <= size; i += frameBytes) out.push_back(static_cast<int16_t>(le16(body + i)));
                return true;
            }
            if (format == 3 && bits == 32) {
                for (size_t i = 0; i + frameBytes <= size; i += frameBytes) {
                    float value;
                    std::memcpy(&value, body + i, 4);
                    out.push_back(value * 32767.0);
                }
                return true;
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    error = "'" + path + "': only 16-bit PCM or 32-bit float WAV is read";
    return false;
}

double correlation(const std::vector<double>& x, size_t from, size_t length, double lag) {
    // Linear interpolation for a fractional lag.
    size_t whole = static_cast<size_t>(lag);
    double fraction = lag - whole;
    double sum = 0, energyA = 0, energyB = 0;
    for (size_t i = from; i < from + length; ++i) {
        double a = x[i];
        double b = x[i + whole] + fraction * (x[i + whole + 1] - x[i + whole]);
        sum += a * b;
        energyA += a * a;
        energyB += b * b;
    }
    return energyA > 0 && energyB > 0 ? sum / std::sqrt(energyA * energyB) : 0;
}

// The lag of the best correlation near `guess`, to a hundredth of a frame.
double refineLag(const std::vector<double>& x, size_t from, size_t length, double guess, double span) {
    double best = guess, bestValue = -2;
    for (double step = span / 8; step > 0.004; step /= 8) {
        double centre = best;
        for (double lag = centre - 8 * step; lag <= centre + 8 * step; lag += step) {
            if (lag < 1) continue;
            double value = correlation(x, from, length, lag);
            if (value > bestValue) {
                bestValue = value;
                best = lag;
            }
        }
    }
    return best;
}

double measurePeriod(const std::vector<double>& x, size_t from, size_t to) {
    size_t window = 4096;
    if (to - from < 2 * window + 4000) window = (to - from) / 3;
    // First pass: the first strong peak between 40 Hz and 2000 Hz.
    size_t minLag = static_cast<size_t>(sampleRate / 2000), maxLag = static_cast<size_t>(sampleRate / 40);
    std::vector<double> values(maxLag + 1, 0);
    double top = 0;
    for (size_t lag = minLag; lag <= maxLag && from + window + lag + 1 < to; ++lag) {
        values[lag] = correlation(x, from, window, static_cast<double>(lag));
        top = std::max(top, values[lag]);
    }
    size_t first = 0;
    for (size_t lag = minLag + 1; lag < maxLag; ++lag) {
        if (values[lag] > 0.8 * top && values[lag] >= values[lag - 1] && values[lag] >= values[lag + 1]) {
            first = lag;
            break;
        }
    }
    if (first == 0) return 0;
    double period = refineLag(x, from, window, static_cast<double>(first), 1.0);
    // Second pass: the peak many periods away, for precision.
    size_t cycles = static_cast<size_t>((to - from - window - 2) / period) - 1;
    if (cycles > 1) {
        double far = refineLag(x, from, window, period * cycles, 2.0);
        period = far / cycles;
    }
    return period;
}

// Magnitude of the Hann-windowed spectrum of x[from, to) at one frequency.
double magnitudeAt(const std::vector<double>& x, size_t from, size_t to, double frequency) {
    double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    size_t n = to - from;
    for (size_t i = 0; i < n; ++i) {
        double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
        double s0 = x[from + i] * window + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - coefficient * s1 * s2);
}

// The lowest strong spectral peak between 30 and 2000 Hz: the fundamental
// as the ear follows it, even when a delay's comb makes the waveform
// repeat at some other lag.
double spectralFundamental(const std::vector<double>& x, size_t from, size_t to) {
    std::vector<double> spectrum;
    double top = 0;
    for (int f = 30; f <= 2000; ++f) {
        spectrum.push_back(magnitudeAt(x, from, to, f));
        top = std::max(top, spectrum.back());
    }
    size_t found = 0;
    for (size_t i = 1; i + 1 < spectrum.size(); ++i) {
        if (spectrum[i] > 0.25 * top && spectrum[i] >= spectrum[i - 1] && spectrum[i] >= spectrum[i + 1]) {
            found = i;
            break;
        }
    }
    double best = 30.0 + found, bestValue = 0;
    for (double step = 0.1; step >= 0.001; step /= 10) {
        double centre = best;
        for (double f = centre - 10 * step; f <= centre + 10 * step; f += step) {
            double value = magnitudeAt(x, from, to, f);
            if (value > bestValue) {
                bestValue = value;
                best = f;
            }
        }
    }
    return best;
}

void printTuning(const char* what, double frequency) {
    // Note n (1-based, C-4 = 49) sounds at frequency * 8363 / 44100 * 2^((n + R - 49)/12 + t/768)
    // with t = finetune / 2; equal temperament wants 440 * 2^((n - 58)/12).
    double wanted = 12.0 * std::log2(440.0 * sampleRate / (middleRate * frequency)) - 9.0;
    int relative = static_cast<int>(std::lround(wanted));
    int fine = static_cast<int>(std::lround((wanted - relative) * 128.0));
    if (fine > 127) fine = 127;
    if (fine < -128) fine = -128;
    int effective = fine / 2;  // the player halves the finetune, truncating
    double residual = (relative + effective / 64.0 - wanted) * 100.0;
    double midi = 69 + 12 * std::log2(frequency / 440.0);
    static const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    int nearest = static_cast<int>(std::lround(midi));
    std::printf("  %s %.3f Hz (%s%d %+.1f cents)\n", what, frequency, names[nearest % 12], nearest / 12 - 1,
                (midi - nearest) * 100.0);
    std::printf("  tune %d %d (residual %+.2f cents)\n", relative, fine, residual);
}

// False when no splice fits within the file near START..END.
bool findLoop(const std::vector<double>& x, double period, size_t start, size_t end) {
    // Any start and end within a period of the wish: the loop need not be
    // whole periods of the fundamental when other partials drift against it.
    const int half = 24;
    long reach = std::max(static_cast<long>(std::ceil(period)), 300L);
    double bestCost = 1e300;
    long bestStart = 0, bestEnd = 0;
    for (long e = static_cast<long>(end) - reach; e <= static_cast<long>(end) + reach; ++e) {
        if (e < half || e + half >= static_cast<long>(x.size())) continue;
        for (long s = static_cast<long>(start) - reach; s <= static_cast<long>(start) + reach; ++s) {
            if (s < half || s >= e) continue;
            double cost = 0, energy = 0;
            for (int k = -half; k < half; ++k) {
                double d = x[s + k] - x[e + k];
                cost += d * d;
                energy += x[e + k] * x[e + k];
            }
            cost /= energy + 1;
            if (cost < bestCost) {
                bestCost = cost;
                bestStart = s;
                bestEnd = e;
            }
        }
    }
    if (bestEnd == 0) return false;
    std::printf("  loop forward %ld %ld (ends at %ld; splice error %.5f, jump %.0f at the seam)\n", bestStart,
                bestEnd - bestStart, bestEnd, bestCost, x[bestEnd] - x[bestStart]);
    return true;
}

struct MeasureOptions {
    std::optional<std::string> path;
    std::optional<long> from, to;
    std::optional<std::pair<long, long>> loop;
};

// A frame number for an option; an error message when it is not one.
std::string frameOption(std::string_view value, const char* option, std::optional<long>& target) {
    target = tools::parseWholeNumber(value, 0, 999999999);
    if (!target) return std::string("option '") + option + "' needs a frame number, not '" + std::string(value) + "'";
    return {};
}

tools::CommandLine measureCommandLine(MeasureOptions& o) {
    tools::CommandLine line(toolName, "[OPTIONS] FILE.wav",
                            "Measures a rendered instrument (16-bit PCM or 32-bit float WAV, its first\n"
                            "channel): length, peak and RMS, its fundamental over the steady part, the\n"
                            "'tune' line that puts it on equal temperament (C-4 = middle C), and the\n"
                            "smoothest loop near the frames asked for.\n");
    line.value("from", 0, "FRAME", "a frame number", "measure from this frame (default: a quarter into the file)",
               [&o](std::string_view v) { return frameOption(v, "--from", o.from); })
        .value("to", 0, "FRAME", "a frame number", "measure up to this frame (default: three quarters into the file)",
               [&o](std::string_view v) { return frameOption(v, "--to", o.to); })
        .values("loop", "START END", 2, "a start and an end frame",
                "find the smoothest forward loop within a period of START..END",
                [&o](std::span<const std::string_view> v) -> std::string {
                    const auto start = tools::parseWholeNumber(v[0], 0, 999999999);
                    const auto end = tools::parseWholeNumber(v[1], 0, 999999999);
                    if (!start || !end)
                        return "option '--loop' needs a start and an end frame, not '" + std::string(v[0]) + " " +
                               std::string(v[1]) + "'";
                    if (*start >= *end) return "option '--loop' needs its start before its end";
                    o.loop = std::pair{*start, *end};
                    return {};
                })
        .operand("FILE.wav", "file name", o.path, true)
        .takes(tools::filesEnding({"wav"}))
        .epilogue("At least 2048 frames are measured. A sound without a steady pitch (a drum, noise) gets no "
                  "tuning: \"no steady pitch found\".")
        .exitStatus("the file cannot be read or measured as asked")
        .summary("measure a rendered instrument: length, level, pitch, tuning and loop")
        .example("songc-measure instrument_03.wav", "its length, peak, RMS, fundamental and 'tune' line")
        .example("songc-measure --loop 4000 9000 instrument_03.wav", "the smoothest loop within frames 4000..9000");
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    tools::handleTerminationSignals(tools::OnTermination::exitNow);
    MeasureOptions options;
    tools::CommandLine line = measureCommandLine(options);
    if (const std::optional<int> code = line.handle(argc, argv)) return *code;
    const std::string& path = *options.path;
    std::vector<double> x;
    std::string error;
    if (!readWav(path, x, error)) return fail(error);
    const std::string frames = std::to_string(x.size()) + " frames";
    if (x.size() < fewestFrames) return fail("'" + path + "' holds " + frames + "; measuring needs at least 2048");
    const size_t a = options.from ? static_cast<size_t>(*options.from) : x.size() / 4;
    const size_t b = options.to ? static_cast<size_t>(*options.to) : x.size() * 3 / 4;
    // The period search reads two frames past the range.
    if (b > x.size() - 2) {
        return fail("the range ends at frame " + std::to_string(b) + ", beyond '" + path + "' (" + frames + ")");
    }
    if (a >= b || b - a < fewestFrames) {
        return fail("the range " + std::to_string(a) + ".." + std::to_string(b) + " holds fewer than 2048 frames");
    }
    if (options.loop && static_cast<size_t>(options.loop->second) >= x.size()) {
        return fail("the loop " + std::to_string(options.loop->first) + ".." + std::to_string(options.loop->second) +
                    " ends beyond '" + path + "' (" + frames + ")");
    }
    double peak = 0, sum = 0;
    for (double v : x) {
        peak = std::max(peak, std::fabs(v));
        sum += v * v;
    }
    std::printf("%s: %zu frames, peak %.0f, RMS %.0f\n", path.c_str(), x.size(), peak, std::sqrt(sum / x.size()));
    double period = measurePeriod(x, a, b);
    const size_t window = std::min<size_t>(4096, (b - a) / 3);
    const double spectral = spectralFundamental(x, a, b);
    // A filtered or detuned waveform may repeat only after a few periods of
    // its fundamental: the best of those, or of the waveform's own period.
    double likeness = period > 0 ? correlation(x, a, window, period) : 0.0;
    for (int k = 1; k <= fundamentalPeriodsTried; ++k) {
        const double lag = k * sampleRate / spectral;
        if (a + window + static_cast<size_t>(lag) + 2 < x.size())
            likeness = std::max(likeness, correlation(x, a, window, lag));
    }
    if (likeness >= steadyPitchCorrelation) {
        std::printf("  waveform period %.4f frames (%.3f Hz) over %zu..%zu; lowest strong partial %.3f Hz\n", period,
                    period > 0 ? sampleRate / period : 0.0, a, b, spectral);
        printTuning("fundamental", spectral);
        // What the ear hears: the strong partials weighted; tune by this one.
        const qz5m::songc::PerceivedPitch heard = qz5m::songc::perceivedPitch(x, a, b, sampleRate, spectral);
        std::printf("  %d harmonic partials of %.3f Hz, the strongest (harmonic %d) %+.1f cents off; weighted %+.1f "
                    "cents\n",
                    heard.partials, heard.fundamental, heard.loudestHarmonic, heard.loudestCents, heard.offsetCents);
        printTuning("perceived pitch", heard.frequency);
        if (period <= 0) period = sampleRate / spectral;
    } else {
        std::printf("  no steady pitch found over %zu..%zu\n", a, b);
        period = 0;
    }
    if (options.loop && !findLoop(x, period, static_cast<size_t>(options.loop->first),
                                  static_cast<size_t>(options.loop->second))) {
        return fail("no loop fits within the file near " + std::to_string(options.loop->first) + ".." +
                    std::to_string(options.loop->second));
    }
    if (std::fflush(stdout) != 0) return fail("cannot write the report");
    return tools::exitSuccess;
}

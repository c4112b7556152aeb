// Noise, Saw, Sine, Square and Triangle. Shapes come from sample counters
// and integer periods, not a continuous phase: where each cycle restarts is
// part of the sound. Arithmetic is double; float(...) marks every store.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "synth/synth_numbers.h"
#include "synth/synth_steps.h"

namespace qz5m::synth {
namespace {

// Operand layout shared by Saw, Sine, Square and Triangle.
struct OscillatorFields {
    int frequency;
    int amplitude;
    SlotReader pitch;
    SlotReader gain;
    float sign;  // -1 only for an invert byte of exactly 1
};

OscillatorFields readOscillator(const SynthMachine& machine, const uint8_t* record)
{
    return OscillatorFields{recordU16(record, 1), recordU16(record, 3), machine.slots.reader(recordS8(record, 5)),
                            machine.slots.reader(recordS8(record, 6)), recordU8(record, 7) == 1 ? -1.0f : 1.0f};
}

// The second pass of Saw, Square and Triangle: amplitude slot and sign.
void applyGainAndSign(float* out, int32_t n, const SlotReader& gain, float sign)
{
    if (gain.limit == 0) {
        // A slot without storage reads one value throughout. Times 1.0 and
        // +1 leaves every float as it is; otherwise one constant factor.
        if (gain.fill == 1.0f && sign == 1.0f) {
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(double(gain.fill) * double(out[i]) * double(sign));
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        out[i] = static_cast<float>(double(gain.at(i)) * double(out[i]) * double(sign));
    }
}

// A shape that cannot be made (no cycle length) adds silence.
void silence(SynthMachine& machine)
{
    std::fill_n(machine.scratchBuffer.data(), machine.sampleLength, 0.0f);
    mixScratchIntoOutput(machine);
}

}  // namespace

void runNoise(SynthMachine& machine, const uint8_t* record)
{
    const double amplitude = static_cast<float>(recordU16(record, 1));
    const SlotReader gain = machine.slots.reader(recordS8(record, 3));
    float* out = machine.scratchBuffer.data();
    for (int32_t i = 0; i < machine.sampleLength; ++i) {
        const int32_t d = truncToInt(amplitude * gain.at(i));
        if (d != 0) {
            // One value per sample with d != 0, in sample order: the
            // sequence runs on across every Noise step of every program.
            const int64_t r = machine.random.next();
            out[i] = static_cast<float>(2 * (r % d) - d);
        } else {
            out[i] = 0.0f;
        }
    }
    mixScratchIntoOutput(machine);
}

void runSaw(SynthMachine& machine, const uint8_t* record)
{
    const OscillatorFields osc = readOscillator(machine, record);
    const int32_t n = machine.sampleLength;
    const int base = (osc.frequency / 2) / 2;
    // Below 4 the frequency term is 0: no period exists. Silent, like a
    // Sine without a frequency.
    if (base == 0) {
        silence(machine);
        return;
    }
    float* out = machine.scratchBuffer.data();
    const double twoAmplitude = 2.0 * osc.amplitude;
    const float low = static_cast<float>(-osc.amplitude);
    if (n > 0) {
        out[0] = low;
    }
    int32_t k = 1;
    SlotValueWatch pitchWatch;
    double increment = 0.0;
    int32_t restart = 0;
    for (int32_t i = 1; i < n; ++i) {
        ++k;
        if (const float p = osc.pitch.at(i); pitchWatch.changed(p)) {
            // A pitch at or below -1 gives an infinite or negative period;
            // the saturating conversion then restarts every sample (or never).
            const double period = 44100.0 / ((double(p) + 1.0) * base);
            increment = twoAmplitude / period;
            restart = truncToInt(period + 0.5);
        }
        // The 0.5 belongs to every increment; it is not a rounding.
        out[i] = static_cast<float>(increment + double(out[i - 1]) + 0.5);
        if (k > restart) {
            out[i] = low;
            k = 0;
        }
    }
    applyGainAndSign(out, n, osc.gain, osc.sign);
    mixScratchIntoOutput(machine);
}

void runSine(SynthMachine& machine, const uint8_t* record)
{
    const OscillatorFields osc = readOscillator(machine, record);
    const float halfFrequency = static_cast<float>(osc.frequency / 2);
    const float amplitude = static_cast<float>(osc.amplitude);
    float* out = machine.scratchBuffer.data();
    SlotValueWatch pitchWatch;
    double f = 0.0;
    double samplesPerRadian = 0.0;
    SlotValueWatch gainWatch;
    float g = 0.0f;
    for (int32_t i = 0; i < machine.sampleLength; ++i) {
        if (const float p = osc.pitch.at(i); pitchWatch.changed(p)) {
            f = (double(p) + 1.0) * halfFrequency;
            samplesPerRadian = 44100.0 / f;
        }
        if (const float m = osc.gain.at(i); gainWatch.changed(m)) {
            g = static_cast<float>(double(amplitude) * m);
        }
        if (f == 0.0) {
            out[i] = 0.0f;
        } else {
            // The phase comes from the index every sample, so a pitch
            // change takes effect at once.
            out[i] = static_cast<float>(std::sin((i * sinePhasePi) / samplesPerRadian) * g * osc.sign);
        }
    }
    mixScratchIntoOutput(machine);
}

void runSquare(SynthMachine& machine, const uint8_t* record)
{
    const OscillatorFields osc = readOscillator(machine, record);
    const int32_t n = machine.sampleLength;
    const int halfFrequency = osc.frequency / 2;
    const float high = static_cast<float>(osc.amplitude);
    const float low = -high;
    float* out = machine.scratchBuffer.data();
    if (n > 0) {
        out[0] = high;
    }
    int32_t k = 1;
    SlotValueWatch pitchWatch;
    double period = 0.0;
    for (int32_t i = 1; i < n; ++i) {
        if (const float p = osc.pitch.at(i); pitchWatch.changed(p)) {
            // A pitch of 0 makes the period infinite: +A while k keeps counting.
            period = 44100.0 / (halfFrequency * double(p));
        }
        // The half-cycle test sees the counter before its increment, the
        // restart test after it, against the unrounded period.
        if (period * 0.5 < k) {
            ++k;
            out[i] = low;
            if (k > period) {
                k = 0;
            }
        } else {
            ++k;
            out[i] = high;
        }
    }
    applyGainAndSign(out, n, osc.gain, osc.sign);
    mixScratchIntoOutput(machine);
}

void runTriangle(SynthMachine& machine, const uint8_t* record)
{
    const OscillatorFields osc = readOscillator(machine, record);
    const int32_t n = machine.sampleLength;
    const int halfFrequency = osc.frequency / 2;
    // Below 2 there is no cycle (and no quarter cycle to start from).
    if (halfFrequency == 0) {
        silence(machine);
        return;
    }
    float* out = machine.scratchBuffer.data();
    int32_t k = 44100 / (4 * halfFrequency);  // starts a quarter cycle in
    if (n > 0) {
        out[0] = 0.0f;
    }
    const double fourAmplitude = 4.0 * osc.amplitude;
    const float low = static_cast<float>(-osc.amplitude);
    SlotValueWatch pitchWatch;
    double v = 0.0;
    double period = 0.0;
    int32_t half = 0;
    int32_t step = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (const float p = osc.pitch.at(i); pitchWatch.changed(p)) {
            // A pitch at or below 0 has no cycle: the saturating conversions
            // hold the value at 0 and pin it to -A below 0.
            v = halfFrequency * double(p);
            period = 44100.0 / v;
            half = truncToInt(44100.0 / (2.0 * v) + 0.5);
            step = truncToInt(fourAmplitude * v * double(inverseSynthRate) + 0.5);
        }
        if (k < half) {
            ++k;
            out[i] = static_cast<float>(double(out[i - 1]) + step);
        } else {
            ++k;
            if (period < k) {
                k = 0;
                out[i] = low;
            } else {
                out[i] = static_cast<float>(double(out[i - 1]) - step);
            }
        }
    }
    applyGainAndSign(out, n, osc.gain, osc.sign);
    mixScratchIntoOutput(machine);
}

}  // namespace qz5m::synth

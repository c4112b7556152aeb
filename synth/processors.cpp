// Processors rework the sound built so far, in place and in ascending
// sample order; they never touch scratchBuffer. Arithmetic is double;
// float(...) marks every store.
#include <algorithm>
#include <cmath>

#include "synth/synth_numbers.h"
#include "synth/synth_steps.h"

namespace qz5m::synth {
namespace {

constexpr double pcmHigh = 32767.0;
constexpr double pcmLow = -32768.0;
constexpr double foldHigh = 32768.0;   // the fold walls are deliberately
constexpr double foldLow = -32767.0;   // not symmetric
constexpr int foldRoundLimit = 51;

// Slots of the gain and the low-pass are read at a position that spreads
// the header's length over the current one (a NoteSequence changes N).
double slotStride(const SynthMachine& machine)
{
    return double(machine.headerLength) / double(machine.sampleLength);
}

}  // namespace

void runModulatedGain(SynthMachine& machine, const uint8_t* record)
{
    const double g = recordS8(record, 1) * double(hundredth);
    const SlotReader slot = machine.slots.reader(recordS8(record, 2));
    const int32_t n = machine.sampleLength;
    if (n == 0) {
        return;
    }
    float* out = machine.outputBuffer.data();
    if (slot.limit == 0) {
        // A slot without storage reads one value at every position.
        for (int32_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(double(slot.fill) * double(out[i]) * g);
        }
        return;
    }
    const double stride = slotStride(machine);
    double p = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = static_cast<float>(double(slot.at(truncToInt(p))) * double(out[i]) * g);
        p += stride;
    }
}

void runResonantLowPass(SynthMachine& machine, const uint8_t* record)
{
    const float fc = static_cast<float>(recordU16(record, 1));
    const float fq = static_cast<float>(recordU8(record, 3));
    const SlotReader cutoffSlot = machine.slots.reader(recordS8(record, 4));
    const SlotReader resonanceSlot = machine.slots.reader(recordS8(record, 5));
    const int32_t n = machine.sampleLength;
    if (n == 0) {
        return;
    }
    const float t = static_cast<float>(slotStride(machine));
    float* out = machine.outputBuffer.data();
    float y = 0.0f;  // filter output, never clamped itself
    float v = 0.0f;  // last change times the squared radius
    float p = 0.0f;  // slot position
    // The coefficients depend on the two slot values alone (cos is the
    // cost), so they are recomputed only when either changes.
    SlotValueWatch cutoffWatch, resonanceWatch;
    float e2 = 0.0f;
    double k = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = truncToInt(p);
        const float sc = cutoffSlot.at(j);
        const float sr = resonanceSlot.at(j);
        const bool cutoffChanged = cutoffWatch.changed(sc);
        const bool resonanceChanged = resonanceWatch.changed(sr);
        if (cutoffChanged || resonanceChanged) {
            const double theta = double(fc) * double(sc) * double(twoPiOverSynthRate);
            const double q = 0.5 / (theta + 1.0) + double(fq) * double(sr);
            const double e = 1.0 - theta / (2.0 * q + theta - 2.0);
            const float e1 = static_cast<float>(e);
            e2 = static_cast<float>(e * e);  // squared before rounding
            const float h = static_cast<float>(double(e2) + 1.0);
            k = double(h) - 2.0 * double(e1) * std::cos(theta);
        }
        p = static_cast<float>(double(p) + double(t));
        const double u = double(v) + k * (double(out[i]) - double(y));
        y = static_cast<float>(double(y) + u);
        v = static_cast<float>(double(e2) * u);
        out[i] = std::clamp(y, float(pcmLow), float(pcmHigh));
    }
}

void runTwoStageHighPass(SynthMachine& machine, const uint8_t* record)
{
    constexpr double cutoffScale = 1.0 / 32768.0;
    const float g1 = static_cast<float>(recordU16(record, 1) * cutoffScale);
    const float q1 = static_cast<float>(recordU8(record, 3) * double(hundredth));
    const float g2 = static_cast<float>(recordU16(record, 4) * cutoffScale);
    const float q2 = static_cast<float>(recordU8(record, 6) * double(hundredth));
    const SlotReader cutoff1Slot = machine.slots.reader(recordS8(record, 7));
    const SlotReader resonance1Slot = machine.slots.reader(recordS8(record, 8));
    const SlotReader cutoff2Slot = machine.slots.reader(recordS8(record, 9));
    const SlotReader resonance2Slot = machine.slots.reader(recordS8(record, 10));
    const double guard = denormalGuard;
    float* out = machine.outputBuffer.data();
    double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0;
    SlotValueWatch cutoff1Watch, resonance1Watch, resonance2Watch;
    double f1 = 0.0;
    float fb = 0.0f, r1 = 0.0f, r2 = 0.0f;
    for (int32_t i = 0; i < machine.sampleLength; ++i) {
        if (const float sc1 = cutoff1Slot.at(i); cutoff1Watch.changed(sc1)) {
            f1 = double(g1) * double(sc1);
            // Both stages take their feedback from stage 1's coefficient.
            // At f1 >= 1 (no song's record) the state runs to infinity or
            // NaN; nothing breaks, and conversion to 16 bits maps NaN to 0.
            fb = static_cast<float>(1.0 / (1.0 - f1) + 1.0);
        }
        if (const float sr1 = resonance1Slot.at(i); resonance1Watch.changed(sr1)) {
            r1 = static_cast<float>(double(q1) * double(sr1));
        }
        if (const float sr2 = resonance2Slot.at(i); resonance2Watch.changed(sr2)) {
            r2 = static_cast<float>(double(q2) * double(sr2));
        }
        const double f2 = double(g2) * double(cutoff2Slot.at(i));
        const double x = out[i];
        a0 = a0 + f1 * ((a0 - a1) * (double(fb) * double(r1)) + (x - a0)) + guard;
        a1 = a1 + f1 * (a0 - a1);
        b0 = b0 + f2 * ((b0 - b1) * (double(fb) * double(r2)) + (a1 - b0)) + guard;
        b1 = b1 + f2 * (b0 - b1);
        out[i] = static_cast<float>(x - b1);
    }
}

void runEcho(SynthMachine& machine, const uint8_t* record)
{
    const double g = recordS8(record, 1) * double(hundredth);
    const int32_t n = machine.sampleLength;
    // The integer product times the single-precision 0.01: 25 percent of
    // 32768 samples is 8191.
    const int32_t delay = truncToInt(double(int64_t(recordS8(record, 2)) * n) * double(hundredth));
    float* out = machine.outputBuffer.data();
    // In place and ascending: the source already carries its own echo. A
    // negative delay reads ahead, where positions past the end are silent.
    for (int32_t i = std::max(delay, 0); i < n; ++i) {
        const double source = machine.outputAt(int64_t(i) - delay);
        out[i] = static_cast<float>(double(out[i]) + g * source);
    }
}

void runDriftingDelay(SynthMachine& machine, const uint8_t* record)
{
    const int offset = recordS8(record, 1) * 10;
    const double drift = recordS8(record, 2) * double(tenThousandth);
    const int32_t n = machine.sampleLength;
    float* out = machine.outputBuffer.data();
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t t = truncToInt(s + offset);
        s += drift;
        // Positions at or past the end, and before the start, add nothing.
        const int64_t j = std::min<int64_t>(int64_t(i) + t, n);
        out[i] = static_cast<float>(double(machine.outputAt(j)) + double(out[i]));
    }
}

void runFold(SynthMachine& machine, const uint8_t* record)
{
    const double a = recordS8(record, 1) * 0.5;
    const double b = recordS8(record, 2) * 0.5;
    float* out = machine.outputBuffer.data();
    for (int32_t i = 0; i < machine.sampleLength; ++i) {
        double d = a * double(out[i]);
        if (d > foldHigh) {
            d = foldHigh;
        }
        if (d < foldLow) {
            d = foldLow;
        }
        d = d * b;
        int rounds = 0;
        while (d > foldHigh || d < foldLow) {
            if (d > foldHigh) {
                d = 65536.0 - d;
            }
            // Sees the first reflection's result in the same round.
            if (d < foldLow) {
                d = -65534.0 - d;
            }
            if (++rounds >= foldRoundLimit) {
                d = 0.0;
            }
        }
        out[i] = static_cast<float>(d);
    }
}

}  // namespace qz5m::synth

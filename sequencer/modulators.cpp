#include "sequencer/modulators.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qz5m::seq {

namespace {

// pi / 64 as the effect waveforms have always used it (3.141592 / 64).
constexpr double effectPhaseStep = 0.049087375;
// About pi / 128, single precision: the auto-vibrato's 256-step phase.
constexpr float autoVibratoPhaseStep = 0.024543688f;

constexpr int8_t phaseLimit = 31;
constexpr int phaseCycle = 64;
constexpr int autoVibratoCycle = 256;

enum AutoVibratoType : uint8_t { autoSine = 0, autoSquare = 1, autoRampDown = 2, autoRampUp = 3 };

// Speeds are nibbles, so one step from -32..31 never leaves -32..46 and a
// single wrap brings it back.
void advancePhase(int8_t& phase, uint8_t speed)
{
    auto next = static_cast<int8_t>(static_cast<uint8_t>(phase) + speed);
    if (next > phaseLimit)
        next = static_cast<int8_t>(next - phaseCycle);
    phase = next;
}

Waveform vibratoWaveform(uint8_t waveControl)
{
    switch (waveControl & 3) {
    case 0: return Waveform::sine;
    case 1: return Waveform::ramp;
    default: return Waveform::square;
    }
}

// The tremolo's fourth waveform is the sine again, not the square.
Waveform tremoloWaveform(uint8_t waveControl)
{
    switch ((waveControl >> 4) & 3) {
    case 1: return Waveform::ramp;
    case 2: return Waveform::square;
    default: return Waveform::sine;
    }
}

int32_t autoVibratoSine(int32_t phase)
{
    return static_cast<int32_t>(std::sin(phase * static_cast<double>(autoVibratoPhaseStep)) * 64.0);
}

int32_t effectSine(int phase) { return static_cast<int32_t>(std::fabs(std::sin(2 * phase * effectPhaseStep) * 256)); }

// The sine is the costliest step of a tick, and its phases are few: the
// values of every phase the channels hold (0..255 for the auto-vibrato, a
// signed byte for the effects) are computed once, before playback, by the
// same calls, so they are the very same values.
struct SineTables {
    std::array<int32_t, autoVibratoCycle> autoVibrato{};
    std::array<int32_t, 256> effect{};  // phase + 128
    SineTables()
    {
        for (int p = 0; p < autoVibratoCycle; ++p)
            autoVibrato[static_cast<size_t>(p)] = autoVibratoSine(p);
        for (int p = -128; p < 128; ++p)
            effect[static_cast<size_t>(p + 128)] = effectSine(p);
    }
};
const SineTables sines;

// Types above 3 are not defined; they add nothing.
int32_t autoVibratoValue(uint8_t type, int32_t phase)
{
    switch (type) {
    case autoSine:
        return phase >= 0 && phase < autoVibratoCycle ? sines.autoVibrato[static_cast<size_t>(phase)]
                                                      : autoVibratoSine(phase);
    case autoSquare:
        return phase < 128 ? 64 : -64;
    case autoRampDown:
        return (128 - (phase + 128) % autoVibratoCycle) >> 1;
    case autoRampUp:
        return (128 - (384 - phase) % autoVibratoCycle) >> 1;
    default:
        return 0;
    }
}

}  // namespace

int32_t waveformValue(Waveform waveform, int phase)
{
    switch (waveform) {
    case Waveform::sine:
        return phase >= -128 && phase < 128 ? sines.effect[static_cast<size_t>(phase + 128)] : effectSine(phase);
    case Waveform::ramp:
        return phase >= 0 ? (8 * phase) & 0xFF : 255 - ((8 * phase) & 0xFF);
    case Waveform::square:
        break;
    }
    return 255;
}

void tonePortamento(Channel& channel)
{
    const int32_t speed = channel.portaSpeed * 4;
    if (channel.period < channel.portaTarget)
        channel.period = std::min(channel.period + speed, channel.portaTarget);
    else if (channel.period > channel.portaTarget)
        channel.period = std::max(channel.period - speed, channel.portaTarget);
    channel.changeFlags |= changeFrequency;
}

void vibrato(Channel& channel)
{
    const int phase = channel.vibratoPosition;
    const int32_t w = waveformValue(vibratoWaveform(channel.waveControl), phase);
    // Multiples of 4 only, at most 116.
    const int32_t depth = ((w * channel.vibratoDepth) >> 5) & ~3;
    channel.periodDelta = phase >= 0 ? -depth : depth;
    channel.changeFlags |= changeFrequency;
}

void advanceVibrato(Channel& channel) { advancePhase(channel.vibratoPosition, channel.vibratoSpeed); }

void tremolo(Channel& channel)
{
    const int phase = channel.tremoloPosition;
    int32_t depth = (waveformValue(tremoloWaveform(channel.waveControl), phase) * channel.tremoloDepth) >> 6;
    // The effective volume stays within 0..64; a volume above 64 is brought
    // down to 64 on the rising half.
    if (phase < 0) {
        depth = std::min(depth, channel.volume);
        channel.volumeDelta = -depth;
    } else {
        if (channel.volume + depth > maxVolume)
            depth = maxVolume - channel.volume;
        channel.volumeDelta = depth;
    }
    advancePhase(channel.tremoloPosition, channel.tremoloSpeed);
    channel.changeFlags |= changeVolume;
}

void autoVibrato(Channel& channel, const song::Instrument& instrument)
{
    int32_t amount = autoVibratoValue(instrument.vibratoType, channel.autoVibratoPosition) * instrument.vibratoDepth;
    // The sweep scales with the count before this tick's increment, so the
    // first tick after a reset adds nothing.
    if (instrument.vibratoSweep != 0)
        amount = amount * channel.autoVibratoSweepCount / instrument.vibratoSweep;
    channel.periodDelta += amount >> 6;
    channel.autoVibratoSweepCount = std::min<int32_t>(channel.autoVibratoSweepCount + 1, instrument.vibratoSweep);
    channel.autoVibratoPosition += instrument.vibratoRate;
    if (channel.autoVibratoPosition >= autoVibratoCycle)
        channel.autoVibratoPosition -= autoVibratoCycle;
    channel.changeFlags |= changeFrequency;
}

void tremor(Channel& channel)
{
    if (channel.tremorCounter >= channel.tremorOnTicks)
        channel.volumeDelta = -channel.volume;
    ++channel.tremorCounter;
    if (channel.tremorCounter >= channel.tremorOnTicks + channel.tremorOffTicks)
        channel.tremorCounter = 0;
    channel.changeFlags |= changeVolume;
}

}  // namespace qz5m::seq

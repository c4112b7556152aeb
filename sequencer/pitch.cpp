#include "sequencer/pitch.h"

#include <algorithm>
#include <cmath>

#include "module/mod_format.h"

namespace qz5m::seq {

namespace {

// Periods of the Amiga table: 13.375 x 2^((132 - k) / 12), so that k = 48 is
// 1712 and k = 0 is 27392.
int32_t tablePeriod(int k)
{
    return static_cast<int32_t>(13.375 * std::pow(2.0, (132 - k) / 12.0));
}

constexpr int32_t linearTopPeriod = 7680;
constexpr int32_t linearPeriodsPerSemitone = 64;

// Bits of waveControl that keep a phase running across notes.
constexpr uint8_t vibratoWaveBits = 0x0F;
constexpr uint8_t tremoloWaveBits = 0xF0;
constexpr uint8_t vibratoNoRestart = 0x04;
constexpr uint8_t tremoloNoRestart = 0x40;

}  // namespace

int32_t amigaPeriod(int note, int finetune)
{
    const int32_t p0 = tablePeriod(note);
    if (finetune >= 0 || note == 0) {
        // For note 0 with a negative finetune this extrapolates upward with
        // the interval to the next note.
        const int32_t p1 = tablePeriod(note + 1);
        return p0 - (p0 - p1) * finetune / 128;
    }
    const int32_t below = tablePeriod(note - 1);
    return p0 + (below - p0) * -finetune / 128;
}

int32_t protrackerPeriod(int note, int finetune)
{
    namespace mod = song::mod;
    // The table's three octaves, continued by halving and doubling.
    const int fromTable = note - (mod::firstTableNote - 1);
    const int octave = fromTable >= 0 ? fromTable / 12 : (fromTable - 11) / 12;
    const int inOctave = fromTable - octave * 12;
    const int tableOctave = std::clamp(octave, 0, 2);
    const double base = mod::periods[tableOctave * 12 + inOctave] * std::pow(2.0, tableOctave - octave);
    // The tracker's periods are whole numbers.
    const double tuned = std::round(base * std::pow(2.0, -finetune / (12.0 * 128.0)));
    return static_cast<int32_t>(tuned) * mod::periodScale;
}

void setNotePeriod(Channel& channel, uint8_t cellNote, const song::Sample& sample, const song::Module& module)
{
    // 8-bit on purpose: a relative note below the bottom wraps to the top.
    channel.realNote = static_cast<uint8_t>(cellNote + sample.relativeNote - 1);
    if (module.flags & song::linearFrequencies)
        channel.notePeriod = linearTopPeriod - channel.realNote * linearPeriodsPerSemitone - sample.finetune / 2;
    else
        channel.notePeriod = amigaPeriod(channel.realNote, sample.finetune);
}

void resetChannel(Channel& channel, const song::Sample& sample)
{
    channel.volume = sample.volume;
    channel.panning = sample.panning;

    channel.volumeEnvelopeValue = 64;
    channel.volumeEnvelopePoint = 0;
    channel.volumeEnvelopeTick = 0;
    channel.volumeEnvelopeStep = 0;
    channel.volumeEnvelopeDone = 0;
    channel.panningEnvelopeValue = 32;
    channel.panningEnvelopePoint = 0;
    channel.panningEnvelopeTick = 0;
    channel.panningEnvelopeStep = 0;
    channel.panningEnvelopeDone = 0;
    // The fixed-point values are set by the first envelope step.

    channel.keyOff = 0;
    channel.fadeoutVolume = 65536;
    channel.autoVibratoSweepCount = 0;
    channel.autoVibratoPosition = 0;

    if ((channel.waveControl & vibratoWaveBits) < vibratoNoRestart)
        channel.vibratoPosition = 0;
    if ((channel.waveControl & tremoloWaveBits) < tremoloNoRestart)
        channel.tremoloPosition = 0;

    channel.changeFlags |= changeVolume | changePanning;
    channel.tremorCounter = 0;
}

}  // namespace qz5m::seq

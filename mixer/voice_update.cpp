#include "mixer/voice_update.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "mixer/player.h"
#include "mixer/voice.h"

namespace qz5m::mix {

namespace {

// 255 / 2^35 in single precision: the full volume chain (64, 64, 65536, 64)
// gives 127.5, so a voice at full volume is 127.
constexpr float volumeChainScale = 7.4214768e-9f;
// Linear periods: 768 per octave, 4608 at 8363 Hz.
constexpr float linearOctaveFraction = 1.0f / 768.0f;
constexpr int32_t linearMiddlePeriod = 4608;
constexpr double middleRate = 8363.0;
// Amiga periods: the rate is this clock over the period.
constexpr int64_t amigaClock = 14317056;
constexpr int32_t lowestRate = 100;
constexpr int32_t maxPanning = 255;
constexpr int32_t panningEnvelopeCentre = 32;

// The trigger moves a still-sounding note to the twin voice: the copy plays
// on, the voice left behind keeps its sample and current gains and is
// ramped down to silence by the mixer.
Voice& handOver(Voice* voices, seq::Channel& channel, Voice& outgoing)
{
    Voice& twin = voices[twinOf(outgoing.index)];
    const int32_t twinIndex = twin.index;
    twin = outgoing;
    twin.index = twinIndex;
    outgoing.volume = 0;
    outgoing.leftTarget = 0;
    outgoing.rightTarget = 0;
    channel.voice = &twin;
    return twin;
}

// Every note starts from silence and ramps up to its targets.
void trigger(Voice& voice, song::Sample& sample)
{
    voice.sample = &sample;
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    const uint32_t start = static_cast<uint32_t>(voice.startOffset);
    voice.position = start >= loopEnd ? 0 : static_cast<int32_t>(start);
    voice.positionFraction = 0;
    voice.direction = directionForward;
    voice.startOffset = 0;
    voice.leftGain = 0;
    voice.rightGain = 0;
    voice.rampFramesLeft = 0;
}

// Linear pan law: 255 is the left output only, 0 the right output only.
void setTargets(Voice& voice)
{
    voice.leftTarget = voice.volume * voice.panning / maxPanning;
    voice.rightTarget = (maxPanning - voice.panning) * voice.volume / maxPanning;
}

int32_t chainVolume(const seq::Channel& channel, const song::Module& module)
{
    const double chain = static_cast<double>(channel.volume + channel.volumeDelta) * channel.volumeEnvelopeValue *
                         channel.fadeoutVolume * module.globalVolume * static_cast<double>(volumeChainScale);
    return static_cast<int32_t>(chain);
}

// The envelope swings the panning by up to 4 per envelope step around the
// channel's panning, less towards the sides. Wide arithmetic: the volume
// column's panning slides do not clamp.
int32_t envelopePanning(const seq::Channel& channel)
{
    const int64_t panning = channel.panning;
    const int64_t swing = (128 - std::llabs(panning - 128)) / 32;
    const int64_t result = panning + swing * (channel.panningEnvelopeValue - panningEnvelopeCentre);
    return static_cast<int32_t>(std::clamp<int64_t>(result, 0, maxPanning));
}

// The rate of a linear period, from its distance above the middle period.
int32_t linearRate(int64_t distance)
{
    const double exponent = static_cast<double>(distance) * static_cast<double>(linearOctaveFraction);
    const double rate = middleRate * std::pow(2.0, exponent);
    if (!(rate < 2147483648.0))
        return lowestRate;
    return std::max(static_cast<int32_t>(rate), lowestRate);
}

// The power function is the costliest step of a tick, and a song uses few
// distinct periods: the rates of distances within +-8192 (beyond ten octaves
// either way) are kept once computed, each a function of the distance alone,
// so a kept one is the very value computed. 0 marks one not computed yet
// (rates are at least 100). Each entry is written whole, so a second thread
// running a sequencer of its own would at worst compute one again.
constexpr int64_t keptDistances = 8192;
std::atomic<int32_t> keptLinearRates[2 * keptDistances];

int32_t keptLinearRate(int64_t distance)
{
    if (distance < -keptDistances || distance >= keptDistances)
        return linearRate(distance);
    std::atomic<int32_t>& kept = keptLinearRates[distance + keptDistances];
    int32_t rate = kept.load(std::memory_order_relaxed);
    if (rate == 0) {
        rate = linearRate(distance);
        kept.store(rate, std::memory_order_relaxed);
    }
    return rate;
}

// Playback rate in Hz; rates below 100 Hz, negative or beyond 32 bits play
// at 100 Hz.
int32_t rateOf(const seq::Channel& channel, const song::Module& module)
{
    const int64_t period = channel.period;
    const int64_t delta = channel.periodDelta;
    // A positive delta raises the pitch here.
    if (module.flags & song::linearFrequencies)
        return keptLinearRate(linearMiddlePeriod - period + delta);
    // A positive delta lowers the pitch here; the sum is never 0 (the caller
    // drops the frequency change then).
    const int64_t rate = amigaClock / (period + delta);
    return static_cast<int32_t>(std::max<int64_t>(rate, lowestRate));
}

// The rate as a 32.32 advance per output frame.
void setStep(Voice& voice, int32_t rate, int32_t outputRate)
{
    const auto hz = static_cast<uint32_t>(rate);
    const auto perSecond = static_cast<uint32_t>(outputRate);
    voice.step = static_cast<int32_t>(hz / perSecond);
    voice.stepFraction = static_cast<uint32_t>((static_cast<uint64_t>(hz % perSecond) << 32) / perSecond);
}

}  // namespace

void updateVoice(Player& player, seq::Channel& channel, song::Sample& sample)
{
    const song::Module& module = *player.module;
    // The pitch of period 0 is undefined: keep the voice's step.
    if (static_cast<int64_t>(channel.period) + channel.periodDelta == 0)
        channel.changeFlags &= ~seq::changeFrequency;
    const uint8_t flags = channel.changeFlags;
    Voice* voice = channel.voice;

    if (flags & seq::changeTrigger) {
        if (voice->sample)
            voice = &handOver(player.voices, channel, *voice);
        trigger(*voice, sample);
    }
    if (flags & seq::changeVolume) {
        voice->volume = chainVolume(channel, module);
        setTargets(*voice);
    }
    if (flags & seq::changePanning) {
        voice->panning = envelopePanning(channel);
        setTargets(*voice);
    }
    if (flags & seq::changeFrequency)
        setStep(*voice, rateOf(channel, module), player.geometry.rate);
    if (flags & seq::changeRewind) {
        // The voice keeps its sample and direction; an idle voice stays idle.
        voice->position = 0;
        voice->positionFraction = 0;
        voice->startOffset = 0;
    }
}

}  // namespace qz5m::mix

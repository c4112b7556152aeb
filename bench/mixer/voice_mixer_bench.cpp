// The voice mixer alone: 64 voices sounding, each on its own looping
// sample, at steps spread from a quarter to two frames per frame. Items are
// voice-frames: one voice mixed into one output frame. Besides long loops:
// the short loops of chip-style instruments (a pass to each loop end, some
// hundred frames), and what real songs hold at any time, half the voices
// handed over and faded to silence, still moving through their loops.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mixer/player.h"
#include "mixer/voice.h"
#include "mixer/voice_mixer.h"
#include "module/song.h"

namespace {

using namespace qz5m;

constexpr int sampleFrames = 10000;
constexpr uint32_t loopStart = 2000;
constexpr int steadyCall = 882;  // one tick at 125 BPM
constexpr int rampCall = 128;    // a new ramp every call

struct LoopedSamples {
    // Loops from loopStart to the end; short: loops of 16 to 268 frames.
    explicit LoopedSamples(uint8_t loopType, bool shortLoops = false) : shortLoops(shortLoops)
    {
        for (int v = 0; v < mix::voiceCount; ++v) {
            auto& data = frames[v];
            data.assign(sampleFrames + song::sampleExtraFrames, 0);
            for (int k = 0; k < sampleFrames; ++k)
                data[k] = static_cast<int16_t>(20000.0 * std::sin((k + v) * 0.0123 * (1 + v % 7)));
            const uint32_t end = sampleFrames;
            const uint32_t start = shortLoops ? end - 16 - 4 * static_cast<uint32_t>(v) : loopStart;
            data[end] = loopType == song::loopForward ? data[start] : data[end - 1];
            song::Sample& s = samples[v];
            s.data = data.data();
            s.length = sampleFrames;
            s.loopStart = start;
            s.loopLength = sampleFrames - start;
            s.loopType = loopType;
            s.bitsPerSample = 16;
        }
    }
    bool shortLoops;
    std::vector<int16_t> frames[mix::voiceCount];
    song::Sample samples[mix::voiceCount]{};
};

void soundAllVoices(mix::Player& player, LoopedSamples& looped)
{
    mix::resetVoices(player);
    for (int v = 0; v < mix::voiceCount; ++v) {
        mix::Voice& voice = player.voices[v];
        voice.sample = &looped.samples[v];
        const double step = 0.25 + 1.75 * v / (mix::voiceCount - 1);
        voice.step = static_cast<int32_t>(step);
        voice.stepFraction = static_cast<uint32_t>((step - voice.step) * 4294967296.0);
        // Short loops: from inside the loop; long ones: from before it.
        voice.position = looped.shortLoops ? static_cast<int32_t>(voice.sample->loopStart) + v : 100 * v;
        voice.leftTarget = voice.leftTargetSeen = 20 + v;
        voice.rightTarget = voice.rightTargetSeen = 90 - v;
        voice.leftGain = static_cast<uint32_t>(voice.leftTarget) * 256;
        voice.rightGain = static_cast<uint32_t>(voice.rightTarget) * 256;
        voice.direction = mix::directionForward;
    }
}

// Every other voice handed over and faded out: targets and gains 0.
void fadeHalf(mix::Player& player)
{
    for (int v = 1; v < mix::voiceCount; v += 2) {
        mix::Voice& voice = player.voices[v];
        voice.leftTarget = voice.leftTargetSeen = voice.rightTarget = voice.rightTargetSeen = 0;
        voice.leftGain = voice.rightGain = 0;
    }
}

void mixVoices(benchmark::State& state, uint8_t loopType, bool ramps, bool shortLoops = false, bool faded = false)
{
    LoopedSamples looped(loopType, shortLoops);
    mix::Player player;
    soundAllVoices(player, looped);
    if (faded)
        fadeHalf(player);
    const int frames = ramps ? rampCall : steadyCall;
    std::vector<float> out(2 * static_cast<size_t>(frames));
    int32_t flip = 0;
    for (auto _ : state) {
        if (ramps) {
            flip ^= 1;
            for (mix::Voice& voice : player.voices)
                if (voice.leftTargetSeen != 0)
                    voice.leftTarget = voice.leftTargetSeen + (flip ? 30 : -30);
        }
        mix::mix(player, out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * mix::voiceCount * frames);
}

void BM_MixForwardLoops(benchmark::State& state) { mixVoices(state, song::loopForward, false); }
void BM_MixPingPongLoops(benchmark::State& state) { mixVoices(state, song::loopPingPong, false); }
void BM_MixForwardLoopsRamping(benchmark::State& state) { mixVoices(state, song::loopForward, true); }
void BM_MixPingPongLoopsRamping(benchmark::State& state) { mixVoices(state, song::loopPingPong, true); }

// The passes' work without the frames': voices on short loops moved on
// without sound, as a seek does.
void BM_AdvanceShortLoops(benchmark::State& state)
{
    LoopedSamples looped(song::loopForward, true);
    mix::Player player;
    soundAllVoices(player, looped);
    const mix::Ramp ramp = player.geometry.ramp();
    for (auto _ : state) {
        mix::advanceVoices(ramp, player.voices, mix::voiceCount, steadyCall);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * mix::voiceCount * steadyCall);
}

void BM_MixShortForwardLoops(benchmark::State& state) { mixVoices(state, song::loopForward, false, true); }
void BM_MixShortPingPongLoops(benchmark::State& state) { mixVoices(state, song::loopPingPong, false, true); }
void BM_MixHalfFaded(benchmark::State& state) { mixVoices(state, song::loopForward, false, false, true); }
void BM_MixShortLoopsHalfFaded(benchmark::State& state) { mixVoices(state, song::loopForward, false, true, true); }

BENCHMARK(BM_MixForwardLoops);
BENCHMARK(BM_MixPingPongLoops);
BENCHMARK(BM_MixForwardLoopsRamping);
BENCHMARK(BM_MixPingPongLoopsRamping);
BENCHMARK(BM_MixShortForwardLoops);
BENCHMARK(BM_MixShortPingPongLoops);
BENCHMARK(BM_MixHalfFaded);
BENCHMARK(BM_MixShortLoopsHalfFaded);
BENCHMARK(BM_AdvanceShortLoops);

}  // namespace

// The music start-up, step by step, on the program's own song: baking the
// fifteen instruments into the embedded image, loading it, and starting
// playback (which computes the first two seconds before the device starts;
// here into a virtual device, without the audio thread).
#include <benchmark/benchmark.h>

#include "mixer/output.h"
#include "mixer/player.h"
#include "mixer/virtual_wave_out.h"
#include "module/music_resource.h"
#include "module/xm_loader.h"
#include "synth/bake.h"
#include "synth/music_bake.h"

namespace {

using namespace qz5m;

void BM_BakeSongSamples(benchmark::State& state) {
    for (auto _ : state) synth::bakeSongSamples();
}
BENCHMARK(BM_BakeSongSamples)->Unit(benchmark::kMillisecond);

void BM_LoadMusic(benchmark::State& state) {
    synth::bakeSongSamples();
    for (auto _ : state) {
        song::Module* module = song::loadMusic();
        benchmark::DoNotOptimize(module);
        state.PauseTiming();
        song::freeModule(module);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadMusic)->Unit(benchmark::kMillisecond);

// Start playback: reset, open, compute the whole two-second ring, start.
void BM_StartPlayback(benchmark::State& state) {
    synth::bakeSongSamples();
    song::Module* module = song::loadMusic();
    mix::VirtualWaveOutDevice device;
    mix::setOutputDevice(&device);
    mix::setAudioThreadEnabled(false);
    mix::Player player(module);
    for (auto _ : state) {
        bool started = mix::startPlayback(player);
        benchmark::DoNotOptimize(started);
        state.PauseTiming();
        mix::stopPlayback(module);
        state.ResumeTiming();
    }
    song::freeModule(module);
    mix::setOutputDevice(nullptr);
    mix::setAudioThreadEnabled(true);
}
BENCHMARK(BM_StartPlayback)->Unit(benchmark::kMillisecond);

// The whole music start-up as the program runs it, up to the device start.
void BM_WholeMusicStartup(benchmark::State& state) {
    mix::VirtualWaveOutDevice device;
    mix::setOutputDevice(&device);
    mix::setAudioThreadEnabled(false);
    for (auto _ : state) {
        synth::bakeSongSamples();
        mix::Player player(song::loadMusic());
        mix::startPlayback(player);
        state.PauseTiming();
        song::freeModule(player.module);
        state.ResumeTiming();
    }
    mix::setOutputDevice(nullptr);
    mix::setAudioThreadEnabled(true);
}
BENCHMARK(BM_WholeMusicStartup)->Unit(benchmark::kMillisecond);

}  // namespace

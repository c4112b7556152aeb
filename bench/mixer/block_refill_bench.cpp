// One block refill (884 frames, 20.05 ms of sound) of a 22-channel song:
// the sequencer's ticks, the voice updates and the mixer, through the
// virtual device with no audio thread. Its time over 20.05 ms is the share
// of one core that real-time playback takes. Also a minute of the song
// rendered offline, on one thread and on two, for comparison with other
// players.
#include <benchmark/benchmark.h>

#include "mixer/offline_render.h"
#include "mixer/output.h"
#include "mixer/output_buffers.h"
#include "mixer/virtual_wave_out.h"
#include "module/stream.h"
#include "tests/support/realistic_song.h"
#include "sequencer/sequencer.h"

namespace {

using namespace qz5m;

constexpr uint32_t blockBytes = static_cast<uint32_t>(mix::outputGeometry.blockFrames) * mix::bytesPerFrame;
constexpr double blockSeconds = static_cast<double>(mix::outputGeometry.blockFrames) / mix::mixRate;

void* openNothing(const char*) { return nullptr; }
void closeNothing(void*) {}
int32_t readNothing(void*, int32_t, void*) { return 0; }
void seekNowhere(void*, int32_t, int32_t) {}
int32_t tellNothing(void*) { return 0; }

void BM_BlockRefill22Channels(benchmark::State& state)
{
    song::installStreamCallbacks(&openNothing, &closeNothing, &readNothing, &seekNowhere, &tellNothing);
    test::OwnedModule module = test::realisticSongBuilder().module();
    module->tickCallback = &seq::sequencerTick;
    mix::VirtualWaveOutDevice device;
    device.setRecording(false);
    mix::setOutputDevice(&device);
    mix::setAudioThreadEnabled(false);
    mix::Player player(module.get());
    if (!mix::startPlayback(player)) {
        state.SkipWithError("playback did not start");
        return;
    }
    for (auto _ : state) {
        device.play(blockBytes);
        mix::refillPlayedBlocks();
    }
    // Seconds of sound per second of computing; 100 over it is the share of
    // one core that real-time playback takes, in percent.
    state.counters["realtime_factor"] = benchmark::Counter(blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
    mix::stopPlayback(module.get());
    mix::setOutputDevice(nullptr);
    mix::setAudioThreadEnabled(true);
}

void BM_RenderOneMinuteOffline22Channels(benchmark::State& state)
{
    song::installStreamCallbacks(&openNothing, &closeNothing, &readNothing, &seekNowhere, &tellNothing);
    test::OwnedModule module = test::realisticSongBuilder().module();
    module->tickCallback = &seq::sequencerTick;
    const int64_t frames = 60 * int64_t{mix::mixRate};
    const auto threads = static_cast<int32_t>(state.range(0));
    mix::Player player(module.get());
    for (auto _ : state) {
        int64_t sum = 0;
        mix::renderOffline(
            player, frames, [&](const int16_t* samples, int32_t count) { sum += samples[2 * count - 1]; },
            threads);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_BlockRefill22Channels);
// Wall-clock time: with more threads the work spreads over several cores.
BENCHMARK(BM_RenderOneMinuteOffline22Channels)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

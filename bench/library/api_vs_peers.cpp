// A minute of a song rendered in process through this library's API and,
// where the build found them, through two other XM engines used only as
// yardsticks: 44,100 Hz, 16-bit stereo, linear interpolation, one thread,
// 4096 frames a call. Songs: the 22-channel song of the mixer's benchmarks
// and the built-in song 'zerith' (baked). Opening counts: each iteration
// loads the song anew, as a player of a file would.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "qz5m/qz5m.h"
#include "synth/bake.h"
#include "tests/support/realistic_song.h"

#ifdef QZ5M_BENCH_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif
#ifdef QZ5M_BENCH_XMP
#include <xmp.h>
#endif

namespace {

constexpr int rate = 44100;
constexpr int callFrames = 4096;
constexpr int64_t minuteFrames = int64_t{60} * rate;

const std::vector<uint8_t>& song(int which)
{
    static const std::vector<uint8_t> songs[] = {
        qz5m::test::realisticSongBuilder().xm(),
        [] {
            std::ifstream file(QZ5M_SONG_IMAGE, std::ios::binary);
            std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            qz5m::synth::bakeSongImage(image);
            return image;
        }(),
    };
    return songs[which];
}

void label(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "22-channel song" : "built-in song");
    state.counters["minutes_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                              benchmark::Counter::kIsRate);
}

void BM_Qz5mApi(benchmark::State& state)
{
    const std::vector<uint8_t>& xm = song(static_cast<int>(state.range(0)));
    std::vector<int16_t> buffer(2 * callFrames);
    for (auto _ : state) {
        qz5m_player* player = nullptr;
        if (qz5m_open_memory(xm.data(), xm.size(), rate, nullptr, &player) != QZ5M_OK) {
            state.SkipWithError("the song does not open");
            return;
        }
        qz5m_set_repeats(player, QZ5M_REPEAT_FOREVER);
        for (int64_t done = 0; done < minuteFrames; done += callFrames)
            qz5m_render_s16(player, buffer.data(), callFrames, nullptr);
        benchmark::DoNotOptimize(buffer.data());
        qz5m_close(player);
    }
    label(state);
}
BENCHMARK(BM_Qz5mApi)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef QZ5M_BENCH_OPENMPT
void BM_Openmpt(benchmark::State& state)
{
    const std::vector<uint8_t>& xm = song(static_cast<int>(state.range(0)));
    std::vector<int16_t> buffer(2 * callFrames);
    for (auto _ : state) {
        openmpt_module* module = openmpt_module_create_from_memory2(xm.data(), xm.size(), nullptr, nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr);
        if (!module) {
            state.SkipWithError("the song does not open");
            return;
        }
        openmpt_module_set_repeat_count(module, -1);
        openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);  // linear
        for (int64_t done = 0; done < minuteFrames; done += callFrames)
            openmpt_module_read_interleaved_stereo(module, rate, callFrames, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        openmpt_module_destroy(module);
    }
    label(state);
}
BENCHMARK(BM_Openmpt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

#ifdef QZ5M_BENCH_XMP
void BM_Xmp(benchmark::State& state)
{
    const std::vector<uint8_t>& xm = song(static_cast<int>(state.range(0)));
    std::vector<int16_t> buffer(2 * callFrames);
    for (auto _ : state) {
        xmp_context context = xmp_create_context();
        if (xmp_load_module_from_memory(context, xm.data(), static_cast<long>(xm.size())) != 0) {
            xmp_free_context(context);
            state.SkipWithError("the song does not open");
            return;
        }
        xmp_start_player(context, rate, 0);
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        for (int64_t done = 0; done < minuteFrames; done += callFrames)
            xmp_play_buffer(context, buffer.data(), callFrames * 4, 0);
        benchmark::DoNotOptimize(buffer.data());
        xmp_end_player(context);
        xmp_release_module(context);
        xmp_free_context(context);
    }
    label(state);
}
BENCHMARK(BM_Xmp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// A minute of a song rendered in process through this library's API and,
// where the build found them, through two other engines used only as
// yardsticks: 44,100 Hz, 16-bit stereo, linear interpolation, one thread,
// 4096 frames a call. Songs: the 22-channel song of the mixer's benchmarks,
// the built-in song 'zerith' (baked), and any song files named in the
// environment variable QZ5M_BENCH_SONGS (paths separated by ':'; a directory
// stands for the files in it). Opening counts: each iteration loads the song
// anew, as a player of a file would. Times are the thread's processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

struct Song {
    std::string name;
    std::vector<uint8_t> image;
};

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The files QZ5M_BENCH_SONGS names, in name order within a directory.
std::vector<std::filesystem::path> namedSongFiles()
{
    std::vector<std::filesystem::path> files;
    const char* list = std::getenv("QZ5M_BENCH_SONGS");
    std::string rest = list ? list : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::filesystem::path path = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> inside;
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file())
                    inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (!path.empty()) {
            files.push_back(path);
        }
    }
    return files;
}

const std::vector<Song>& songs()
{
    static const std::vector<Song> all = [] {
        std::vector<Song> list;
        list.push_back({"22-channel song", qz5m::test::realisticSongBuilder().xm()});
        std::vector<uint8_t> builtin = readFile(QZ5M_SONG_IMAGE);
        qz5m::synth::bakeSongImage(builtin);
        list.push_back({"built-in song", std::move(builtin)});
        for (const auto& path : namedSongFiles())
            list.push_back({path.filename().string(), readFile(path)});
        return list;
    }();
    return all;
}

void count(benchmark::State& state)
{
    state.counters["minutes_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                              benchmark::Counter::kIsRate);
}

void qz5mApi(benchmark::State& state, const Song& song)
{
    std::vector<int16_t> buffer(2 * callFrames);
    for (auto _ : state) {
        qz5m_player* player = nullptr;
        if (qz5m_open_memory(song.image.data(), song.image.size(), rate, nullptr, &player) != QZ5M_OK) {
            state.SkipWithError("the song does not open");
            return;
        }
        qz5m_set_repeats(player, QZ5M_REPEAT_FOREVER);
        for (int64_t done = 0; done < minuteFrames; done += callFrames)
            qz5m_render_s16(player, buffer.data(), callFrames, nullptr);
        benchmark::DoNotOptimize(buffer.data());
        qz5m_close(player);
    }
    count(state);
}

#ifdef QZ5M_BENCH_OPENMPT
void openmpt(benchmark::State& state, const Song& song)
{
    std::vector<int16_t> buffer(2 * callFrames);
    for (auto _ : state) {
        openmpt_module* module = openmpt_module_create_from_memory2(song.image.data(), song.image.size(), nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                    nullptr);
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
    count(state);
}
#endif

#ifdef QZ5M_BENCH_XMP
void xmp(benchmark::State& state, const Song& song)
{
    std::vector<int16_t> buffer(2 * callFrames);
    for (auto _ : state) {
        xmp_context context = xmp_create_context();
        if (xmp_load_module_from_memory(context, song.image.data(), static_cast<long>(song.image.size())) != 0) {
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
    count(state);
}
#endif

// Each song through each engine, one after the other, so that the three
// figures of a song are taken close together.
const bool registered = [] {
    for (const Song& song : songs()) {
        benchmark::RegisterBenchmark(("qz5m/" + song.name).c_str(), qz5mApi, song)->Unit(benchmark::kMillisecond);
#ifdef QZ5M_BENCH_OPENMPT
        benchmark::RegisterBenchmark(("libopenmpt/" + song.name).c_str(), openmpt, song)
            ->Unit(benchmark::kMillisecond);
#endif
#ifdef QZ5M_BENCH_XMP
        benchmark::RegisterBenchmark(("libxmp/" + song.name).c_str(), xmp, song)->Unit(benchmark::kMillisecond);
#endif
    }
    return true;
}();

}  // namespace

// The whole program on a private X server with SDL's disk audio driver: the
// text shows, and what the program hands to its audio device is the song,
// from its first tick on, exactly as the engine renders it offline: first
// the ring start-up computes, then a whole lap of the ring and more refilled
// by the audio thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mixer/offline_render.h"
#include "module/music_resource.h"
#include "module/xm_loader.h"
#include "synth/bake.h"
#include "synth/music_bake.h"
#include "tests/platform/support/child_process.h"
#include "tests/platform/support/virtual_display.h"

namespace qz5m::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int startTimeoutMilliseconds = 15000;
constexpr int exitTimeoutMilliseconds = 5000;
constexpr int bytesPerSecond = 44100 * 4;
// The ring's first lap (88,400 frames, 2.0045 s) is computed before the
// audio thread exists; the next comes from the thread's refills, and only
// then does a fault in which block it refills, or when, reach the device.
constexpr int comparedSeconds = 6;
constexpr int comparedBytes = comparedSeconds * bytesPerSecond;

long fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), {});
}

bool anySound(const std::vector<uint8_t>& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
}

size_t firstSound(const std::vector<uint8_t>& bytes) {
    return static_cast<size_t>(std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }) - bytes.begin());
}

// The three lines sit in the top-left corner: enough lit pixels there.
bool textShows(const VirtualDisplay::Image& image) {
    if (image.width < 220 || image.height < 33) return false;
    int lit = 0;
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 220; ++x) lit += image.at(x, y) != 0 ? 1 : 0;
    return lit >= 450;
}

// The first seconds of the song as the engine renders it offline, in
// the bytes a 16-bit stereo device receives.
std::vector<uint8_t> renderedStart() {
    synth::bakeSongSamples();
    song::Module* module = song::loadMusic();
    std::vector<uint8_t> bytes;
    if (!module) return bytes;
    mix::Player player(module);
    mix::renderOffline(player, comparedBytes / 4, [&](const int16_t* samples, int32_t frames) {
        const auto* first = reinterpret_cast<const uint8_t*>(samples);
        bytes.insert(bytes.end(), first, first + frames * 4);
    });
    song::freeModule(module);
    return bytes;
}

TEST(ProgramWithAudio, PlaysTheSongFromItsFirstTickWhileTheTextShows) {
    char pattern[] = "/tmp/qz5m-audio-XXXXXX";
    int descriptor = mkstemp(pattern);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    std::string audioFile = pattern;
    std::remove(audioFile.c_str());

    VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;
    ChildProcess program;
    Clock::time_point started = Clock::now();
    ASSERT_TRUE(program.start({QZ5M_PROGRAM},
                              onlyDisplayAndDiskAudio(display.name(), audioFile), error))
        << error;

    // The device gets its first block once the song is baked, loaded and its
    // first two seconds computed. (SDL plays silence into the file from the
    // device's opening until playback starts.)
    Clock::time_point deadline = started + std::chrono::milliseconds(startTimeoutMilliseconds);
    while (!anySound(readFile(audioFile)) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Clock::time_point firstBlock = Clock::now();
    ASSERT_TRUE(anySound(readFile(audioFile))) << "no sound reached the device; standard error:\n"
                                               << program.errorOutput();
    std::printf("[ start-up ] process start to the song at the device: about %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(firstBlock - started).count()));

    unsigned long window = display.waitForWindow("QZ5M engine", startTimeoutMilliseconds);
    ASSERT_NE(window, 0u) << program.errorOutput();
    VirtualDisplay::Image screen = display.capture(window);
    while (!textShows(screen) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        screen = display.capture(window);
    }
    EXPECT_TRUE(textShows(screen)) << "the text was not drawn";

    // The disk driver writes in real time: wait for the compared seconds of
    // the song.
    const long enough = static_cast<long>(firstSound(readFile(audioFile))) + comparedBytes + 4096;
    const Clock::time_point heard = firstBlock + std::chrono::seconds(comparedSeconds + 10);
    while (fileSize(audioFile) < enough && Clock::now() < heard)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(display.typeKeys({"Escape"}));
    ASSERT_TRUE(program.waitForExit(exitTimeoutMilliseconds)) << "still running";
    EXPECT_EQ(program.exitCode(), 0) << program.errorOutput();

    std::vector<uint8_t> played = readFile(audioFile);
    std::remove(audioFile.c_str());
    // Skip the silent buffers SDL played while the device waited to start:
    // whole 512-frame buffers of zeros, before the song's first tick. The
    // song's own first sound lines the two up.
    const size_t sdlBufferBytes = 512 * 4;
    std::vector<uint8_t> expected = renderedStart();
    ASSERT_EQ(expected.size(), static_cast<size_t>(comparedBytes));
    ASSERT_TRUE(anySound(expected));
    ASSERT_GE(firstSound(played), firstSound(expected));
    const size_t start = firstSound(played) - firstSound(expected);
    EXPECT_EQ(start % sdlBufferBytes, 0u) << "the song did not start on one of the device's buffers";
    ASSERT_GE(played.size(), start + comparedBytes);
    played = std::vector<uint8_t>(played.begin() + start, played.begin() + start + comparedBytes);

    int peak = 0;
    for (size_t i = 0; i + 1 < played.size(); i += 2) {
        int value = static_cast<int16_t>(played[i] | played[i + 1] << 8);
        peak = std::max(peak, value < 0 ? -value : value);
    }
    EXPECT_GT(peak, 2000) << "the device received silence";
    // Where they first differ tells whose block it was: before frame 88,400
    // the start-up's, after it the audio thread's.
    const auto differs = std::mismatch(played.begin(), played.end(), expected.begin());
    EXPECT_TRUE(differs.first == played.end())
        << "the device did not receive the song's first " << comparedSeconds << " seconds: first difference at frame "
        << (differs.first - played.begin()) / 4;
}

}  // namespace
}  // namespace qz5m::testing

// The program, started as a user starts it (on a private X server, with
// SDL's disk audio driver standing in for the sound card), hands its device
// in the first two seconds exactly the bytes that qz5m-render writes for the
// first two seconds of the built-in song.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/support/child_process.h"
#include "tests/platform/support/virtual_display.h"
#include "tool_files.h"
#include "tool_process.h"

namespace qz5m::tools::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int timeoutMilliseconds = 20000;
constexpr std::size_t bytesPerFrame = 4;
constexpr std::size_t comparedBytes = 2 * 44100 * bytesPerFrame;  // two seconds
constexpr std::size_t sdlBufferBytes = 512 * bytesPerFrame;       // the device's own buffer

bool anySound(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t count)
{
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(from);
    return std::any_of(begin, begin + static_cast<std::ptrdiff_t>(count), [](uint8_t b) { return b != 0; });
}

TEST(ProgramAudio, TheDeviceGetsWhatQz5mRenderWrites)
{
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    const ToolRun render = runTool({QZ5M_RENDER_PATH, "-q", "-t", "2", "-o", "start.wav"}, scratch.path().string());
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const std::vector<uint8_t> wav = readBytes(scratch.path() / "start.wav");
    ASSERT_EQ(wav.size(), 44 + comparedBytes);
    const std::vector<uint8_t> rendered(wav.begin() + 44, wav.end());

    const std::string audioFile = scratch.file("device.raw");
    qz5m::testing::VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;
    qz5m::testing::ChildProcess program;
    ASSERT_TRUE(program.start({QZ5M_PROGRAM},
                              qz5m::testing::onlyDisplayAndDiskAudio(display.name(), audioFile), error))
        << error;
    // The disk driver writes in real time: silence until playback starts,
    // then the song. Wait for two seconds of it past the first sound.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::vector<uint8_t> played;
    std::size_t start = 0;
    const auto matchesAt = [&](std::size_t at) {
        return std::equal(rendered.begin(), rendered.end(), played.begin() + static_cast<std::ptrdiff_t>(at));
    };
    for (;;) {
        played = readBytes(audioFile);
        // Whole silent buffers before the song, unless the song itself
        // starts there.
        while (start + comparedBytes <= played.size() && !matchesAt(start) && !anySound(played, start, sdlBufferBytes))
            start += sdlBufferBytes;
        if (start + comparedBytes <= played.size() && (matchesAt(start) || anySound(played, start, sdlBufferBytes)))
            break;
        ASSERT_LT(Clock::now(), deadline) << "the device did not get two seconds of sound; standard error:\n"
                                          << program.errorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(display.waitForWindow("QZ5M engine", timeoutMilliseconds), 0u);
    ASSERT_TRUE(display.typeKeys({"Escape"}));
    ASSERT_TRUE(program.waitForExit(5000)) << "still running";
    EXPECT_EQ(program.exitCode(), 0) << program.errorOutput();

    const std::vector<uint8_t> heard(played.begin() + static_cast<std::ptrdiff_t>(start),
                                     played.begin() + static_cast<std::ptrdiff_t>(start + comparedBytes));
    EXPECT_TRUE(heard == rendered) << "the device's first two seconds differ from qz5m-render's";
}

}  // namespace
}  // namespace qz5m::tools::testing

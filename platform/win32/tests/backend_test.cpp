// The Win32 backend's resources, threads and wave-out device, in-process
// (no window, no display). Finding resources by type and identifier is
// checked for every backend in tests/platform.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/resource.h"
#include "platform/thread.h"
#include "platform/wave_out.h"

namespace qz5m::platform {
namespace {

DWORD protectionAt(const void* address)
{
    MEMORY_BASIC_INFORMATION info = {};
    VirtualQuery(address, &info, sizeof info);
    return info.Protect;
}

TEST(Resource, BytesAreWritableInPlaceEvenWhenTheSectionIsReadOnly)
{
    // The linker used here happens to mark the resource section writable;
    // others do not. Take the write access away first, so that only the
    // lookup itself can give it back.
    const ResourceBytes before = findResource("music", 150);
    ASSERT_NE(before.base, nullptr);
    DWORD previous = 0;
    ASSERT_TRUE(VirtualProtect(before.base, before.size, PAGE_READONLY, &previous));
    ASSERT_EQ(protectionAt(before.base), static_cast<DWORD>(PAGE_READONLY));

    const ResourceBytes song = findResource("music", 150);
    ASSERT_EQ(song.base, before.base);
    const DWORD protection = protectionAt(song.base);
    EXPECT_TRUE(protection == PAGE_READWRITE || protection == PAGE_WRITECOPY) << protection;

    // Written where it lies, and seen by the next lookup.
    const uint8_t original = song.base[song.size - 1];
    song.base[song.size - 1] = static_cast<uint8_t>(original ^ 0x5A);
    EXPECT_EQ(findResource("music", 150).base[song.size - 1], static_cast<uint8_t>(original ^ 0x5A));
    song.base[song.size - 1] = original;
}

std::atomic<int> threadRuns{0};
std::atomic<int> observedPriority{THREAD_PRIORITY_ERROR_RETURN};

uint32_t recordingEntry()
{
    // The priority is set right after creation; wait until it shows.
    for (int i = 0; i < 1000 && GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_TIME_CRITICAL; ++i) {
        Sleep(1);
    }
    observedPriority = GetThreadPriority(GetCurrentThread());
    threadRuns.fetch_add(1);
    return 0;
}

TEST(Thread, RunsTheEntryOnceAtTimeCriticalPriority)
{
    threadRuns = 0;
    ThreadHandle thread = createTimeCriticalThread(recordingEntry);
    ASSERT_NE(thread, nullptr);
    joinThread(thread);
    EXPECT_EQ(threadRuns.load(), 1);
    EXPECT_EQ(observedPriority.load(), THREAD_PRIORITY_TIME_CRITICAL);
}

// The C library computes sin, cos and pow on the x87 unit, whose precision
// is a per-thread setting: the synthesizer calls them on the main thread,
// the sequencer and the mixer on the audio thread, and both must get the
// same results.
constexpr int mathSweepSize = 20000;

struct MathSweep {
    std::vector<double> results;
    uint16_t x87Control = 0;
};

MathSweep sweepMath()
{
    MathSweep sweep;
    uint16_t control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    sweep.x87Control = control;
    for (int i = 0; i < mathSweepSize; ++i) {
        volatile double x = (i - mathSweepSize / 2) * 0.00731;
        sweep.results.push_back(std::sin(x));
        sweep.results.push_back(std::cos(x));
        sweep.results.push_back(std::pow(2.0, x / 8));
    }
    return sweep;
}

MathSweep threadSweep;

uint32_t sweepingEntry()
{
    threadSweep = sweepMath();
    return 0;
}

TEST(Thread, TheCLibraryMathGivesTheSameResultsAsOnTheMainThread)
{
    const MathSweep mainSweep = sweepMath();
    ThreadHandle thread = createTimeCriticalThread(sweepingEntry);
    ASSERT_NE(thread, nullptr);
    joinThread(thread);
    EXPECT_EQ(threadSweep.x87Control, mainSweep.x87Control);
    ASSERT_EQ(threadSweep.results.size(), mainSweep.results.size());
    int differing = 0;
    for (size_t i = 0; i < mainSweep.results.size(); ++i) {
        differing += std::memcmp(&mainSweep.results[i], &threadSweep.results[i], sizeof(double)) != 0;
    }
    EXPECT_EQ(differing, 0) << "of " << mainSweep.results.size();
}

TEST(Thread, NoEntryMakesNoThreadAndJoiningNoThreadDoesNothing)
{
    EXPECT_EQ(createTimeCriticalThread(nullptr), nullptr);
    joinThread(nullptr);
}

TEST(Thread, SleepWaitsAtLeastRoughlyTheTimeAsked)
{
    const ULONGLONG start = GetTickCount64();
    sleepMilliseconds(30);
    // The tick counter's own resolution is coarse (up to about 16 ms).
    EXPECT_GE(GetTickCount64() - start, 14u);
}

TEST(WaveOut, CallsOnADeviceThatIsNotOpenFailOrDoNothing)
{
    WaveOutDevice& device = systemWaveOutDevice();
    uint8_t ring[64] = {};
    EXPECT_FALSE(device.prepareLoop(ring, sizeof ring));
    EXPECT_FALSE(device.startLoop());
    uint32_t bytes = 12345;
    EXPECT_FALSE(device.position(bytes));
    EXPECT_EQ(bytes, 0u);
    device.reset();
    device.unprepareLoop();
    device.close();
}

TEST(WaveOut, PlaysALoopWhenADeviceOpensAndStaysSilentWhenNone)
{
    // Whether a device exists depends on the machine: without one the open
    // fails cleanly; with one the loop plays and the position moves on.
    WaveOutDevice& device = systemWaveOutDevice();
    const WaveFormat format{waveFormatPcm, 2, 44100, 44100 * 4, 4, 16};
    if (!device.open(format)) {
        GTEST_SKIP() << "no wave-out device";
    }
    std::vector<uint8_t> ring(4 * 4410);  // 0.1 s of silence, looping
    ASSERT_TRUE(device.prepareLoop(ring.data(), static_cast<uint32_t>(ring.size())));
    ASSERT_TRUE(device.startLoop());
    uint32_t first = 0;
    uint32_t later = 0;
    ASSERT_TRUE(device.position(first));
    for (int i = 0; i < 200 && later <= ring.size(); ++i) {  // past the end of the buffer: it loops
        Sleep(10);
        ASSERT_TRUE(device.position(later));
    }
    EXPECT_GT(later, static_cast<uint32_t>(ring.size()));
    EXPECT_EQ(later % 4, 0u);
    device.reset();
    device.unprepareLoop();
    device.close();
    EXPECT_FALSE(device.position(later));
}

}  // namespace
}  // namespace qz5m::platform

// The cores a tool may use: those no other task is running on.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "free_cores.h"

namespace qz5m::tools {
namespace {

TEST(FreeCores, OthersRunningFromTheLoadAverage)
{
    const struct {
        const char* text;
        std::optional<int> others;
    } cases[] = {
        {"0.52 0.58 0.59 1/467 12345\n", 0},
        {"2.48 2.74 2.71 3/118 15140\n", 2},
        {"12.00 9.10 8.00 17/2001 99\n", 16},
        {"0.00 0.00 0.00 0/10 1\n", std::nullopt},  // not even the reader
        {"0.52 0.58 0.59 467 12345\n", std::nullopt},
        {"0.52 0.58 0.59 x/467 12345\n", std::nullopt},
        {"0.52 0.58 0.59 2/", std::nullopt},
        {"0.52 0.58", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(othersRunning(c.text), c.others) << c.text;
}

TEST(FreeCores, ABusyThreadTakesACore)
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int idle = freeCores();
    EXPECT_GE(idle, 1);
    EXPECT_LE(idle, std::max(cores, 1));
    if (cores < 2)
        GTEST_SKIP() << "one core: it is always free";
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    const int left = freeCores();
    stop = true;
    busy.join();
#if defined(__linux__)
    EXPECT_LE(left, cores - 1);
#endif
    EXPECT_GE(left, 1);
}

TEST(UsableCores, AControlGroupsQuotaInCores)
{
    const struct {
        const char* text;
        std::optional<int> cores;
    } cases[] = {
        {"max 100000\n", std::nullopt},        // version 2, no limit
        {"150000 100000\n", 2},                // one and a half cores: two threads
        {"50000 100000\n", 1},
        {"400000 100000", 4},
        {"-1\n 100000\n", std::nullopt},       // version 1's files, one after the other
        {"200000\n 100000\n", 2},
        {"100000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotaCores(c.text), c.cores) << c.text;
}

#if defined(__linux__)
// Run where it may use one CPU only (as taskset or a container's cpuset
// allows), a tool counts one core, however many the machine has.
TEST(UsableCores, FollowTheCpusTheProcessMayRunOn)
{
    EXPECT_GE(usableCores(), 1);
    EXPECT_LE(usableCores(), std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0)
                std::_Exit(99);
            std::_Exit(usableCores() * 10 + freeCores());
        },
        ::testing::ExitedWithCode(11), "");
}
#endif

}  // namespace
}  // namespace qz5m::tools

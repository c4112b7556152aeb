// The choice between sharing chunks with helper threads and computing them
// alone, on a clock the test moves: each chunk takes the time of the way it
// was done in.
#include <chrono>

#include <gtest/gtest.h>

#include "mixer/sharing_choice.h"

namespace qz5m::mix {
namespace {

using std::chrono::microseconds;

struct Outcome {
    int shared = 0;
    int alone = 0;
};

// Starts chunks whose cost depends on the way chosen, per unit of work; the
// cost of the shared way may change after switchAt chunks, and the first
// coldChunks shared ones cost coldCost (helpers waking, buffers growing).
// A chunk's work is 1, or given by the song's busy and quiet stretches.
struct Costs {
    microseconds alone, shared;
    int switchAt = -1;
    microseconds sharedLater{0};
    int coldChunks = 0;
    microseconds coldCost{0};
    int (*workOf)(int chunk) = nullptr;
    // Time the consumer takes over a chunk, outside the work.
    microseconds (*outsideOf)(int chunk) = nullptr;
    // The share of a core the process gets while alone, as its processor
    // time tells; none: no processor time to go by.
    double aloneCoreShare = 0.0;
};

// The process's processor time, which deliver() moves with the clock.
SharingChoice::Clock::duration processorUsed{};
SharingChoice::Clock::duration processorTime() { return processorUsed; }

Outcome deliver(bool helpers, int chunks, const Costs& costs, Outcome* after = nullptr)
{
    SharingChoice::Clock::time_point now{};
    processorUsed = {};
    SharingChoice choice(helpers, 16, now, costs.aloneCoreShare > 0.0 ? &processorTime : nullptr);
    Outcome outcome;
    for (int k = 0; k < chunks; ++k) {
        const bool changed = costs.switchAt >= 0 && k >= costs.switchAt;
        const bool sharing = choice.sharing();
        const int work = costs.workOf ? costs.workOf(k) : 1;
        const SharingChoice::Clock::time_point before = now;
        if (!sharing)
            now += costs.alone * work;
        else if (outcome.shared < costs.coldChunks)
            now += costs.coldCost * work;
        else
            now += (changed ? costs.sharedLater : costs.shared) * work;
        processorUsed += std::chrono::duration_cast<SharingChoice::Clock::duration>(
            (now - before) * (sharing ? 1.0 : costs.aloneCoreShare));
        ++(sharing ? outcome.shared : outcome.alone);
        if (after && changed)
            ++(sharing ? after->shared : after->alone);
        choice.started(now, work);
        if (costs.outsideOf) {
            now += costs.outsideOf(k);
            choice.exclude(costs.outsideOf(k));
        }
    }
    return outcome;
}

TEST(SharingChoice, WithoutHelpersNothingIsShared)
{
    const Outcome o = deliver(false, 1000, {microseconds(100), microseconds(10)});
    EXPECT_EQ(o.shared, 0);
}

TEST(SharingChoice, MostChunksGoTheFasterWayAndTheOtherIsStillMeasured)
{
    const struct {
        const char* what;
        microseconds alone, shared;
        bool sharingFaster;
    } cases[] = {
        {"helpers double the speed", microseconds(100), microseconds(50), true},
        {"helpers slow it down (a busy core)", microseconds(100), microseconds(120), false},
    };
    for (const auto& c : cases) {
        const Outcome o = deliver(true, 3000, {c.alone, c.shared});
        const int faster = c.sharingFaster ? o.shared : o.alone;
        const int slower = c.sharingFaster ? o.alone : o.shared;
        EXPECT_GT(faster, 3000 * 8 / 10) << c.what;
        EXPECT_GT(slower, 0) << c.what;
    }
}

TEST(SharingChoice, SharingThatNeverPaysIsHardlyTried)
{
    // A shared window falling behind ends within a few chunks, and the
    // next try comes ever later.
    const Outcome o = deliver(true, 5000, {microseconds(100), microseconds(400)});
    EXPECT_GT(o.shared, 0);
    EXPECT_LT(o.shared, 5000 / 100);
}

TEST(SharingChoice, AMachineBusyWithOtherProgramsIsHardlyShared)
{
    // Sharing looks a little faster, but windows alone show the process
    // with half a core: other programs keep the cores busy, a helper would
    // take its time from the thread it helps, and the windows, a moment
    // apart, only tell the load's ups and downs. With a core to itself the
    // same timings share.
    const struct {
        double coreShare;
        bool shares;
    } cases[] = {{1.0, true}, {0.97, true}, {0.5, false}, {0.8, false}};
    for (const auto& c : cases) {
        Costs costs{microseconds(100), microseconds(90)};
        costs.aloneCoreShare = c.coreShare;
        const Outcome o = deliver(true, 3000, costs);
        if (c.shares)
            EXPECT_GT(o.shared, 3000 * 8 / 10) << c.coreShare;
        else
            EXPECT_LT(o.shared, 3000 / 50) << c.coreShare;
    }
}

TEST(SharingChoice, FollowsAMachineThatChanges)
{
    // Sharing pays at first; then another program takes the helpers' core.
    Outcome later;
    deliver(true, 4000, {microseconds(100), microseconds(50), 1000, microseconds(200)}, &later);
    EXPECT_GT(later.alone, 3000 * 8 / 10);
}

TEST(SharingChoice, HelpersWarmingUpDoNotCountAgainstSharing)
{
    // The first shared chunks are slow (threads waking, buffers growing),
    // the rest twice as fast as alone: a short render still shares most.
    const Outcome o = deliver(true, 400, {microseconds(100), microseconds(50), -1, microseconds(0), 12,
                                          microseconds(400)});
    EXPECT_GT(o.shared, 400 * 7 / 10);
}

TEST(SharingChoice, TheConsumersTimeDoesNotCount)
{
    // The consumer writes out in large pieces, taking a long while over
    // the chunks of the first shared window measured: not the sharing's
    // doing.
    Costs costs{microseconds(100), microseconds(70)};
    costs.outsideOf = [](int chunk) { return microseconds(chunk >= 32 && chunk < 48 ? 500 : 0); };
    const Outcome o = deliver(true, 400, costs);
    EXPECT_GT(o.shared, 400 * 7 / 10);
}

TEST(SharingChoice, ABusyStretchDoesNotMakeItsWayLookSlow)
{
    // Sharing takes 70 % of the time alone, but a short song has a busy
    // stretch, four times the voices, just where the first shared window
    // is measured (chunks 32..47, after the warm-up and the window alone).
    const Outcome o = deliver(true, 400, {microseconds(100), microseconds(70), -1, microseconds(0), 0,
                                          microseconds(0), [](int chunk) { return chunk >= 32 && chunk < 48 ? 4 : 1; }});
    EXPECT_GT(o.shared, 400 * 7 / 10);
}

}  // namespace
}  // namespace qz5m::mix

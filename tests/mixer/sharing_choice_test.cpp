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

// Delivers chunks whose cost depends on the way chosen; the cost of the
// shared way may change after switchAt chunks.
Outcome deliver(bool helpers, int chunks, microseconds alone, microseconds shared,
                int switchAt = -1, microseconds sharedLater = microseconds(0), Outcome* after = nullptr)
{
    SharingChoice::Clock::time_point now{};
    SharingChoice choice(helpers, 16, now);
    Outcome outcome;
    for (int k = 0; k < chunks; ++k) {
        const microseconds sharedCost = switchAt >= 0 && k >= switchAt ? sharedLater : shared;
        const bool sharing = choice.sharing();
        now += sharing ? sharedCost : alone;
        ++(sharing ? outcome.shared : outcome.alone);
        if (after && switchAt >= 0 && k >= switchAt)
            ++(sharing ? after->shared : after->alone);
        choice.delivered(now);
    }
    return outcome;
}

TEST(SharingChoice, WithoutHelpersNothingIsShared)
{
    const Outcome o = deliver(false, 1000, microseconds(100), microseconds(10));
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
        const Outcome o = deliver(true, 3000, c.alone, c.shared);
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
    const Outcome o = deliver(true, 5000, microseconds(100), microseconds(400));
    EXPECT_GT(o.shared, 0);
    EXPECT_LT(o.shared, 5000 / 100);
}

TEST(SharingChoice, FollowsAMachineThatChanges)
{
    // Sharing pays at first; then another program takes the helpers' core.
    Outcome later;
    deliver(true, 4000, microseconds(100), microseconds(50), 1000, microseconds(200), &later);
    EXPECT_GT(later.alone, 3000 * 8 / 10);
}

}  // namespace
}  // namespace qz5m::mix

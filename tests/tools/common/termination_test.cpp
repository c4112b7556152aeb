// The handling of the signals that end a process, each case in a child of
// its own: a signal that the tool's parent had ignored (as nohup ignores
// SIGHUP) must stay ignored whichever way the tool handles the others.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "termination.h"

namespace qz5m::tools {
namespace {

// What a child that was handed SIGHUP ignored, or not, does when SIGHUP
// then arrives: its exit code says whether it was ended (128 + 1), told
// (remembered: 99) or left alone (0).
[[noreturn]] void raiseHangUp(bool ignoredAtStart, OnTermination mode)
{
    if (ignoredAtStart)
        std::signal(SIGHUP, SIG_IGN);
    handleTerminationSignals(mode);
    std::raise(SIGHUP);
    std::_Exit(terminationSignal() == SIGHUP ? 99 : 0);
}

TEST(TerminationSignals, OneIgnoredAtStartStaysIgnored)
{
    const struct {
        const char* what;
        bool ignoredAtStart;
        OnTermination mode;
        int exitCode;
    } cases[] = {
        {"ignored, ending at once", true, OnTermination::exitNow, 0},
        {"ignored, remembering", true, OnTermination::remember, 0},
        {"handled, ending at once", false, OnTermination::exitNow, exitCodeForSignal(SIGHUP)},
        {"handled, remembering", false, OnTermination::remember, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(raiseHangUp(c.ignoredAtStart, c.mode), ::testing::ExitedWithCode(c.exitCode), "");
    }
}

}  // namespace
}  // namespace qz5m::tools

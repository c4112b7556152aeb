// Release waits for the audio output's block refill and stops playback
// before it frees anything; loadMusic reads the program's own resource.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/playback_hooks.h"
#include "module/resource_stream.h"
#include "module/stream.h"
#include "module/music_resource.h"
#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

// State shared by the hooks and the fixture: events records the order in which hooks ran,
// busyPolls counts busy checks, and stopped keeps the module passed to stop.
std::vector<std::string> events;
int busyPolls = 0;
song::Module* stopped = nullptr;

// Answers busy for the first three polls and idle from the fourth, so a release must poll four
// times before it stops.
bool busyThreeTimes()
{
    events.push_back("busy?");
    return ++busyPolls <= 3;
}

bool recordStop(song::Module* module)
{
    events.push_back("stop");
    stopped = module;
    return true;
}

class ReleaseTest : public ::testing::Test {
protected:
    // The hooks are free functions that write globals, so the state is reset before each test and
    // the hooks are installed anew.
    void SetUp() override
    {
        events.clear();
        busyPolls = 0;
        stopped = nullptr;
        song::installPlaybackHooks({busyThreeTimes, recordStop});
    }
    // Installing an empty hook set afterwards keeps these hooks out of the tests that follow.
    void TearDown() override { song::installPlaybackHooks({}); }
};

TEST_F(ReleaseTest, WaitsWhileBusyThenStopsThenFrees)
{
    installMemoryStream(XmBuilder().order({0}).pattern(1, {}).xm());
    song::Module* module = song::loadModule("");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(events.empty()) << "a successful load touches no playback";
    EXPECT_TRUE(song::freeModule(module));
    // Three busy answers, one idle answer, then the stop, and only then the free; the stop
    // receives the module being freed.
    EXPECT_EQ(events, (std::vector<std::string>{"busy?", "busy?", "busy?", "busy?", "stop"}));
    EXPECT_EQ(stopped, module);
}

TEST_F(ReleaseTest, FailedParseIsReleasedThroughFreeModule)
{
    std::vector<uint8_t> bytes = XmBuilder().order({0}).pattern(1, {}).xm();
    bytes[68] = 0;  // no channels
    installMemoryStream(bytes);
    EXPECT_EQ(song::loadModule(""), nullptr);
    // A parse failure is still released through freeModule, so the stop hook is the last event
    // recorded.
    EXPECT_EQ(events.back(), "stop");
}

TEST_F(ReleaseTest, FailedOpenReleasesWithoutPlayback)
{
    // With no callbacks the open fails before any module exists, so no hook runs at all.
    song::installStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(song::loadModule(""), nullptr);
    EXPECT_TRUE(events.empty());
}

TEST(ReleaseWithoutOutput, NoHooksInstalled)
{
    installMemoryStream(XmBuilder().order({0}).pattern(1, {}).xm());
    // freeModule still returns true when no hooks are installed.
    EXPECT_TRUE(song::freeModule(song::loadModule("")));
}

TEST(LoadMusic, InstallsTheResourceStreamAndKeepsTheResult)
{
    // loadMusic installs the resource stream functions as the callback table; each entry is
    // checked, and currentModule must equal the returned module, null or not.
    song::Module* module = song::loadMusic();
    const song::StreamCallbacks& table = song::installedStreamCallbacks();
    EXPECT_EQ(table.open, &song::resourceOpen);
    EXPECT_EQ(table.close, &song::resourceClose);
    EXPECT_EQ(table.read, &song::resourceRead);
    EXPECT_EQ(table.seek, &song::resourceSeek);
    EXPECT_EQ(table.tell, &song::resourceTell);
    EXPECT_EQ(song::currentModule(), module);
}

}  // namespace
}  // namespace qz5m::test

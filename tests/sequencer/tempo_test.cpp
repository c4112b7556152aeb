#include <gtest/gtest.h>

#include "mixer/player.h"
#include "module/song.h"
#include "sequencer/sequencer.h"

namespace qz5m::seq {
namespace {

TEST(SetBpm, FramesPerTickAreFloorOf110250OverBpmForEveryTempo)
{
    song::Module module{};
    mix::Player player(&module);
    for (int bpm = 1; bpm <= 255; ++bpm) {
        setBpm(player, bpm);
        ASSERT_EQ(module.bpm, bpm);
        ASSERT_EQ(module.samplesPerTick, 110250 / bpm) << "bpm " << bpm;
    }
}

TEST(SetBpm, ReferenceTempos)
{
    const struct {
        int bpm;
        int frames;
    } cases[] = {{32, 3445}, {125, 882}, {130, 848}, {150, 735}, {255, 432}};
    song::Module module{};
    mix::Player player(&module);
    for (const auto& c : cases) {
        setBpm(player, c.bpm);
        EXPECT_EQ(module.samplesPerTick, c.frames) << "bpm " << c.bpm;
    }
}

TEST(SetBpm, TemposOutsideTheEffectRangeStayDefined)
{
    // A song header may hold 0 (or, read as signed, a negative tempo): such a
    // tempo counts as 1. Very fast tempos keep at least one frame per tick.
    const struct {
        int bpm, storedBpm, frames;
    } cases[] = {{0, 1, 110250}, {-5, 1, 110250}, {110250, 110250, 1}, {2000000000, 2000000000, 1}};
    song::Module module{};
    mix::Player player(&module);
    for (const auto& c : cases) {
        setBpm(player, c.bpm);
        EXPECT_EQ(module.bpm, c.storedBpm) << "bpm " << c.bpm;
        EXPECT_EQ(module.samplesPerTick, c.frames) << "bpm " << c.bpm;
    }
}

}  // namespace
}  // namespace qz5m::seq

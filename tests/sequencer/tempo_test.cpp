#include <gtest/gtest.h>

#include "module/song.h"
#include "sequencer/sequencer.h"

namespace qz5m::seq {
namespace {

TEST(SetBpm, FramesPerTickAreFloorOf110250OverBpmForEveryTempo)
{
    song::Module module{};
    for (int bpm = 1; bpm <= 255; ++bpm) {
        setBpm(&module, bpm);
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
    for (const auto& c : cases) {
        setBpm(&module, c.bpm);
        EXPECT_EQ(module.samplesPerTick, c.frames) << "bpm " << c.bpm;
    }
}

}  // namespace
}  // namespace qz5m::seq

// Players are independent: each keeps its own song position, channels,
// voices, muted channels and output rate, so several play at once on
// different threads, each giving exactly what it gives alone.
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/offline_render.h"
#include "mixer/player.h"
#include "mixer/channel_routing.h"
#include "sequencer/sequencer.h"
#include "tests/support/realistic_song.h"

namespace qz5m::mix {
namespace {

// Renders through renderOffline, appending each chunk's count stereo frames (two int16 each) in
// order; the vector is reserved for the whole interleaved length, and a failed render is reported
// but still returns whatever arrived.
std::vector<int16_t> rendered(Player& player, int64_t frames)
{
    std::vector<int16_t> out;
    out.reserve(2 * static_cast<size_t>(frames));
    EXPECT_TRUE(renderOffline(player, frames, [&](const int16_t* samples, int32_t count) {
        out.insert(out.end(), samples, samples + 2 * static_cast<size_t>(count));
    }));
    return out;
}

TEST(Players, TwoOnTwoThreadsEachGiveWhatTheyGiveAlone)
{
    test::OwnedModule first = test::realisticSongBuilder().module();
    test::OwnedModule second = test::realisticSongBuilder(9).bpm(150).module();
    first->tickCallback = second->tickCallback = &seq::sequencerTick;
    Player a(first.get());
    Player b(second.get());
    // Mutes channels 0 and 2 of b only; the last check shows that a's set stays empty.
    setMutedChannels(b, 0b101);  // each player's own set
    // Four times mixRate plus 333 frames, so the length does not end on a round count of frames.
    const int64_t frames = 4 * int64_t{mixRate} + 333;
    const std::vector<int16_t> aAlone = rendered(a, frames);
    const std::vector<int16_t> bAlone = rendered(b, frames);
    // The two outputs must differ, or a player handing back the other's output would still pass.
    ASSERT_NE(aAlone, bAlone);

    std::vector<int16_t> aTogether;
    std::vector<int16_t> bTogether;
    // b renders on a second thread while a renders here; both must match their solo runs, so a
    // second render of the same player has to start over from the same state.
    std::thread other([&] { bTogether = rendered(b, frames); });
    aTogether = rendered(a, frames);
    other.join();
    EXPECT_EQ(aTogether, aAlone);
    EXPECT_EQ(bTogether, bAlone);
    EXPECT_EQ(mutedChannels(a), 0u);
}

TEST(Players, TheOutputRateSetsTempoBlocksRampsAndSteps)
{
    // At 125 BPM the table's ticks are rate × 5 / 250 frames (44100 gives 882), and its ramp
    // lengths are 128 × rate / 44100 rounded down (48000 gives 139.3, so 139); rates outside
    // 8000..192000 give the edge rows.
    const struct {
        int32_t rate;
        int32_t framesPerTick;  // at 125 BPM
        int32_t blockFrames;
        int32_t rampLength;
    } cases[] = {
        {44100, 882, 884, 128},
        {48000, 960, 960, 139},
        {8000, 160, 160, 23},
        {192000, 3840, 3840, 557},
        {1000, 160, 160, 23},        // below the range: the lowest rate
        {1000000, 3840, 3840, 557},  // above it: the highest
    };
    test::OwnedModule song = test::realisticSongBuilder(4).module();
    for (const auto& c : cases) {
        Player player(song.get());
        setOutputRate(player, c.rate);
        prepareSongStart(player);
        EXPECT_EQ(song->samplesPerTick, c.framesPerTick) << c.rate;
        EXPECT_EQ(player.geometry.blockFrames, c.blockFrames) << c.rate;
        EXPECT_EQ(player.geometry.rampLength, c.rampLength) << c.rate;
    }
    // The note that sounds at 8363 Hz steps 8363 / rate frames per output
    // frame.
    test::OwnedModule plain = test::XmBuilder()
                                  .channels(1)
                                  .pattern(4, {{0, 0, song::NoteCell{49, 1, 0, 0, 0}}})
                                  .instrument(test::InstrumentSpec::withSample(
                                      test::SampleSpec::sixteenBitFrames(std::vector<int>(64, 1000))
                                          .loop(test::fileLoopForward, 0, 64)))
                                  .module();
    Player player(plain.get());
    setOutputRate(player, 48000);
    prepareSongStart(player);
    seq::sequencerTick(player);
    const Voice& voice = *player.channels[0].voice;
    EXPECT_EQ(voice.step, 0);
    // 48000 exceeds 8363, so the whole step is 0 and the 32-bit fraction is 8363 × 2^32 / 48000,
    // about 0.174 of a frame.
    EXPECT_EQ(voice.stepFraction, static_cast<uint32_t>((uint64_t{8363} << 32) / 48000));
}

}  // namespace
}  // namespace qz5m::mix

// Loading builder.xm() gives exactly builder.module(): this keeps the fixture
// builder honest for the sequencer and mixer tests that use module() directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "module/file_stream.h"
#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {
namespace {

XmBuilder fullSong()
{
    InstrumentSpec lead = InstrumentSpec::withSample(SampleSpec::sixteenBitFrames({0, 1000, -1000, 32767, -32768}));
    SampleSpec looped = SampleSpec::eightBitFrames({10, -20, 30, -40, 50, -60, 70});
    looped.loop(fileLoopPingPong, 2, 3);
    looped.finetune = -7;
    looped.relativeNote = 12;
    looped.panning = 40;
    lead.samples.push_back(looped);
    SampleSpec forward = SampleSpec::sixteenBitFrames({1, 2, 3, 4, 5, 6});
    forward.loop(fileLoopForward, 0, 6);
    lead.samples.push_back(forward);
    lead.samples.push_back(SampleSpec::sixteenBitFrames({}));
    for (int k = 0; k < 96; ++k)
        lead.keymap[k] = static_cast<uint8_t>(k / 24);
    lead.volumeEnvelope = {{0, 64}, {4, 40}, {10, 50}, {16, 0}};
    lead.volumeFlags = song::envelopeOn | song::envelopeSustain;
    lead.volumeSustain = 2;
    lead.panningEnvelope = {{0, 32}, {8, 0}, {16, 64}};
    lead.panningFlags = song::envelopeOn | song::envelopeLoop;
    lead.panningLoopStart = 0;
    lead.panningLoopEnd = 2;
    lead.vibratoType = 1;
    lead.vibratoDepth = 8;
    lead.fadeout = 512;

    return XmBuilder()
        .channels(4)
        .order({0, 1, 0, 3, 2})
        .restartPosition(1)
        .speed(3)
        .bpm(150)
        .pattern(4,
                 {
                     {0, 0, {49, 1, 0x40, 0x0C, 0x20}},  // full cell: stored unpacked
                     {0, 3, {97, 0, 0, 0, 0}},           // key off
                     {2, 1, {0, 130, 0, 0x0F, 0x06}},    // instrument above 128
                     {3, 2, {96, 128, 0x10, 0, 0}},
                 })
        .pattern(2, {{1, 3, {1, 2, 3, 4, 5}}})
        .pattern(0, {})  // no rows: 64 empty rows
        .instrument(lead)
        .instrument(InstrumentSpec{})
        .instrument(InstrumentSpec::withSample(SampleSpec::eightBitFrames({-128, 127, 0})));
}

void expectRoundTrip(const XmBuilder& song)
{
    const auto loaded = loadBytes(song.xm());
    ASSERT_TRUE(loaded);
    const auto built = song.module();
    EXPECT_EQ(moduleInvariantFault(*loaded), "");
    EXPECT_EQ(moduleDifference(*loaded, *built), "");
}

TEST(RoundTrip, FullSong) { expectRoundTrip(fullSong()); }

TEST(RoundTrip, MinimalSongs)
{
    expectRoundTrip(XmBuilder());                           // one order entry naming a missing pattern
    expectRoundTrip(XmBuilder().order({2}).pattern(3, {}));  // slots beyond the stored patterns
    expectRoundTrip(XmBuilder().channels(32).order({0}).pattern(256, {{255, 31, {1, 1, 1, 1, 1}}}));
    expectRoundTrip(XmBuilder().order({0, 0}).songLength(1).restartPosition(5).pattern(1, {}));
}

TEST(RoundTrip, BuiltModuleMeetsTheInvariants)
{
    auto built = fullSong().module();
    built->tickCallback = loadBytes(fullSong().xm())->tickCallback;  // module() leaves it null
    EXPECT_EQ(moduleInvariantFault(*built), "");
}

TEST(FileStreamLoading, LoadsAFileByPath)
{
    const XmBuilder song = fullSong();
    const std::vector<uint8_t> bytes = song.xm();
    const auto path = std::filesystem::temp_directory_path() / ("qz5m_song_" + std::to_string(::getpid()) + ".xm");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    LoadedModule module(song::loadModuleFile(path.c_str()));
    std::filesystem::remove(path);
    ASSERT_TRUE(module);
    EXPECT_EQ(moduleDifference(*module, *song.module()), "");
}

TEST(FileStreamLoading, MissingFileOrDirectoryIsRefused)
{
    EXPECT_EQ(song::loadModuleFile("/nonexistent/qz5m/song.xm"), nullptr);
    EXPECT_EQ(song::loadModuleFile(std::filesystem::temp_directory_path().c_str()), nullptr);
}

}  // namespace
}  // namespace qz5m::test

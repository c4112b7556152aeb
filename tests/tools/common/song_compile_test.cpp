// A song source made playable as the program makes its own song: compiled,
// checked against where the bake writes, baked, and loaded from memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "module/xm_loader.h"
#include "song_compile.h"
#include "song_header.h"
#include "song_sources.h"
#include "synth/bake.h"
#include "tools/songc/song_compile.h"

namespace qz5m::tools {
namespace {

namespace fs = std::filesystem;

class SongCompile : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = scratch_.path() / name;
        EXPECT_TRUE(testing::writeText(path, text));
        return path.string();
    }

    testing::ScratchDirectory scratch_;
};

TEST_F(SongCompile, BakesTheSourceAsTheProgramBakesItsSong)
{
    BakedSource baked;
    std::string error;
    ASSERT_TRUE(bakeSongSource(QZ5M_SONG_SOURCE, baked, error)) << error;
    // The same image compiled by the song compiler and baked by the
    // program's bake.
    songc::CompiledSong compiled;
    ASSERT_TRUE(songc::compileSong(testing::readText(QZ5M_SONG_SOURCE), "zerith.song", compiled, error)) << error;
    synth::bakeSongImage(compiled.image);
    EXPECT_TRUE(baked.image == compiled.image);
    EXPECT_NE(baked.budget.find("patterns: "), std::string::npos) << baked.budget;

    song::Module* module = loadSongImage(baked.image);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->channelCount, 22);
    EXPECT_EQ(readSongHeader(baked.image).name, "zerith");
    song::releaseModule(module);
}

TEST_F(SongCompile, EveryBakeStartsFromTheSameRandomSequence)
{
    // Whatever drew from the generator between two bakes in one process
    // (a bake, the noise of a test), the noise instruments come out alike.
    BakedSource first, second;
    std::string error;
    (void)std::rand();
    ASSERT_TRUE(bakeSongSource(QZ5M_SONG_SOURCE, first, error)) << error;
    for (int k = 0; k < 1000; ++k)
        (void)std::rand();
    ASSERT_TRUE(bakeSongSource(QZ5M_SONG_SOURCE, second, error)) << error;
    EXPECT_TRUE(first.image == second.image);
}

TEST_F(SongCompile, SaysWhereTheSourceIsWrong)
{
    const std::string good = testing::rowSongSource(QZ5M_SONG_SOURCE, false);
    // Instrument 1's sample two bytes later and one frame shorter: a layout
    // the compiler accepts, but not where the bake writes.
    std::string moved = good;
    moved.replace(moved.find("data 50424 19968"), 16, "data 50426 19967");
    const struct {
        std::string name;
        std::string text;
        std::string message;  // after the file's path
    } cases[] = {
        {"typo.song", "song \"x\"\nchannels 1\nbogus 3\n", ":3: "},
        {"layout.song", [&] {
             std::string t = good;
             t.replace(t.find("image 1116557"), 13, "image 1116559");
             return t;
         }(), ": layout: "},
        {"moved.song", moved, ":"},
        {"missing.song", "", "cannot read"},
    };
    for (const auto& c : cases) {
        const std::string path = c.name == "missing.song" ? (scratch_.path() / c.name).string() : write(c.name, c.text);
        BakedSource baked;
        std::string error;
        EXPECT_FALSE(bakeSongSource(path, baked, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    BakedSource baked;
    std::string error;
    EXPECT_FALSE(bakeSongSource(write("moved.song", moved), baked, error));
    EXPECT_NE(error.find("instrument 1: its sample is baked at byte 50424, not 50426"), std::string::npos) << error;
    EXPECT_TRUE(bakeSongSource(write("good.song", good), baked, error)) << error;
}

TEST_F(SongCompile, RefusedImagesLoadAsNothing)
{
    const std::vector<uint8_t> notXm = {'n', 'o', 't'};
    EXPECT_EQ(loadSongImage(notXm), nullptr);
    EXPECT_EQ(loadSongImage({}), nullptr);
    EXPECT_TRUE(isSongSource("a.song"));
    EXPECT_FALSE(isSongSource(".song"));
    EXPECT_FALSE(isSongSource("a.xm"));
}

}  // namespace
}  // namespace qz5m::tools

// The one way the tools write outputs: what each kind of existing name
// becomes, what is refused, and that nothing is left half-written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output_file.h"
#include "tool_files.h"

namespace qz5m::tools {
namespace {

namespace fs = std::filesystem;
using testing::listDirectory;
using testing::readBytes;
using testing::ScratchDirectory;
using testing::writeBytes;

// Both start with a RIFF...WAVE header, so an existing file holding either counts as a WAV file;
// they differ only in their last three bytes, which shows which one the path holds.
const std::vector<uint8_t> newWav = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'n', 'e', 'w'};
const std::vector<uint8_t> oldWav = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'o', 'l', 'd'};
// Starts as a song does, so it is no WAV file and may be replaced only when forced.
const std::vector<uint8_t> song = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M', 'o', 'd',
                                   'u', 'l', 'e', ':', ' ', 's', 'o', 'n', 'g'};

// Returns "" when the output was written and the error otherwise; the fields are the path, the
// kind of file written, force and the names of the inputs.
std::string write(const std::string& path, bool force = false, std::vector<std::string> inputs = {})
{
    std::string error;
    return writeOutput({path, &wavFileKind, force, std::move(inputs)}, newWav, error) ? "" : error;
}

// Each test runs inside its own scratch directory so that relative names land there; TearDown
// moves to the system's temporary directory first, so the process is not inside the scratch
// directory when scratch_ removes it.
class SafeOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(::chdir(fs::temp_directory_path().c_str()), 0); }

    ScratchDirectory scratch_;
    // Declared after scratch_, so it is set from a scratch directory that already exists.
    const fs::path dir_ = scratch_.path();
};

TEST_F(SafeOutput, FilesAreReplacedWholeAndOnlyWhenOfTheKindWritten)
{
    const struct {
        const char* name;
        std::function<void()> before;
        std::string path;
        bool force;
        // Empty means the write must succeed.
        std::string error;                  // empty: written
        // Empty where nothing is read back, which is only where the path could not hold a file.
        std::vector<uint8_t> afterwards;    // what the path then holds
    } cases[] = {
        {"a new name", [] {}, "new.wav", false, "", newWav},
        {"a WAV file", [] { writeBytes("old.wav", oldWav); }, "old.wav", false, "", newWav},
        {"an empty file", [] { writeBytes("empty.wav", {}); }, "empty.wav", false, "", newWav},
        {"a song", [] { writeBytes("tune.xm", song); }, "tune.xm", false,
         "'tune.xm' exists and is not a WAV file; give --force to replace it", song},
        {"a song, forced", [] { writeBytes("tune.xm", song); }, "tune.xm", true, "", newWav},
        {"a read-only WAV file", [] { writeBytes("locked.wav", oldWav), fs::permissions("locked.wav", fs::perms(0444)); },
         "locked.wav", false, "'locked.wav' is read-only; give --force to replace it", oldWav},
        {"a read-only WAV file, forced",
         [] { writeBytes("locked.wav", oldWav), fs::permissions("locked.wav", fs::perms(0444)); }, "locked.wav", true,
         "", newWav},
        // The temporary name beside it would be too long: its stem is cut.
        {"a name of 255 bytes", [] {}, std::string(251, 'n') + ".wav", false, "", newWav},
        {"a directory", [] { fs::create_directory("folder"); }, "folder", true,
         "cannot write 'folder': Is a directory", {}},
        {"a missing directory", [] {}, "nowhere/x.wav", false,
         "cannot write 'nowhere/x.wav': No such file or directory", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty directory.
        for (const std::string& name : listDirectory(dir_))
            fs::remove_all(dir_ / name);
        c.before();
        const std::vector<std::string> before = listDirectory(dir_);
        EXPECT_EQ(write(c.path, c.force), c.error);
        if (!c.afterwards.empty()) {
            EXPECT_EQ(readBytes(c.path), c.afterwards);
        }
        // What may be there afterwards is what was there before plus the new name, when the write
        // created it: no temporary file is left on success or on failure.
        std::vector<std::string> expected = before;
        if (c.error.empty() && std::find(before.begin(), before.end(), c.path) == before.end())
            expected.push_back(c.path);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listDirectory(dir_), expected) << "nothing else is left";
    }
}

std::vector<uint8_t> xmNamed(const std::string& name)
{
    // Sixty zero bytes: the 17-byte "Extended Module: " and then the name at byte 17, cut at 20
    // bytes, with zeros after it.
    std::vector<uint8_t> bytes(60, 0);
    std::memcpy(bytes.data(), "Extended Module: ", 17);
    std::memcpy(bytes.data() + 17, name.data(), std::min<std::size_t>(name.size(), 20));
    return bytes;
}

// An export replaces no song unasked; a compiler replaces only the song it
// compiles (by its name), so that compiling again after an edit is one
// command.
TEST_F(SafeOutput, ASongIsReplacedOnlyByItselfOrWhenForced)
{
    // theirs ends in spaces, which the error message leaves out; edited has the same name as mine,
    // so sameName lets it replace mine but not theirs.
    const std::vector<uint8_t> mine = xmNamed("mine"), theirs = xmNamed("theirs  "), edited = xmNamed("mine");
    const struct {
        const char* name;
        std::optional<std::vector<uint8_t>> existing;
        Replacing replacing;
        bool force;
        std::string error;
    } cases[] = {
        {"an export over nothing", std::nullopt, Replacing::never, false, ""},
        {"an export over a song", theirs, Replacing::never, false, "'tune.xm' exists; give --force to replace it"},
        {"an export over a song, forced", theirs, Replacing::never, true, ""},
        {"the same song compiled again", mine, Replacing::sameName, false, ""},
        {"another song", theirs, Replacing::sameName, false,
         "'tune.xm' holds another song, 'theirs'; give --force to replace it"},
        {"another song without a name", xmNamed(""), Replacing::sameName, false,
         "'tune.xm' holds another song, without a name; give --force to replace it"},
        {"a name that would retitle the terminal", xmNamed("\x1b]0;x\x07"), Replacing::sameName, false,
         "'tune.xm' holds another song, '?]0;x?'; give --force to replace it"},
        {"another song, forced", theirs, Replacing::sameName, true, ""},
        {"an empty file holds nothing to lose", std::vector<uint8_t>{}, Replacing::never, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("tune.xm");
        if (c.existing)
            writeBytes("tune.xm", *c.existing);
        const std::vector<uint8_t> before = readBytes("tune.xm");
        std::string error;
        // edited goes in as the bytes written and also in the description, and the sameName cases
        // turn on its name against the name in the existing file.
        const bool written =
            writeOutput({"tune.xm", &xmFileKind, c.force, {}, c.replacing, edited}, edited, error);
        EXPECT_EQ(written, c.error.empty());
        EXPECT_EQ(error, c.error);
        // A refused write leaves the existing file byte for byte as it was.
        EXPECT_EQ(readBytes("tune.xm"), written ? edited : before);
        EXPECT_EQ(listDirectory(dir_), std::vector<std::string>{"tune.xm"});
    }
}

// Compared by device and inode: another name for the same file is the
// same file.
TEST_F(SafeOutput, NeverWritesOverAnInput)
{
    // hard.wav and song.wav are one file under two names; soft.wav leads to it.
    writeBytes("song.wav", oldWav);
    ASSERT_EQ(::link("song.wav", "hard.wav"), 0);
    fs::create_symlink("song.wav", "soft.wav");
    // Each of the four names reaches the input's file, and each is refused even with --force.
    for (const char* output : {"song.wav", "hard.wav", "soft.wav", "./song.wav"}) {
        const std::string error = write(output, true, {"song.wav"});
        EXPECT_NE(error.find("the output must go elsewhere"), std::string::npos) << output << ": " << error;
    }
    EXPECT_EQ(write("song.wav", true, {"song.wav"}), "'song.wav' is the input; the output must go elsewhere");
    EXPECT_EQ(readBytes("song.wav"), oldWav);
    EXPECT_TRUE(fs::is_symlink("soft.wav"));
    // With the same input, a name of another file is written.
    EXPECT_EQ(write("other.wav", false, {"song.wav"}), "") << "another name is fine";
}

// A link stays a link: the file at the end of its chain is replaced, with a
// temporary file beside that file, and a dangling link's file is created.
TEST_F(SafeOutput, ALinkKeepsPointingAtItsReplacedFile)
{
    // chain.wav leads to take.wav, which leads to store/take.wav; dangling.wav leads to
    // store/later.wav, which does not exist yet.
    fs::create_directory("store");
    writeBytes("store/take.wav", oldWav);
    ::chmod("store/take.wav", 0640);
    fs::create_symlink("store/take.wav", "take.wav");
    fs::create_symlink("take.wav", "chain.wav");
    fs::create_symlink("store/later.wav", "dangling.wav");
    EXPECT_EQ(write("chain.wav"), "");
    EXPECT_TRUE(fs::is_symlink("chain.wav") && fs::is_symlink("take.wav"));
    EXPECT_EQ(readBytes("store/take.wav"), newWav);
    // The new file keeps the 0640 of the one it replaced.
    EXPECT_EQ(fs::status("store/take.wav").permissions(), fs::perms(0640)) << "the replaced file's permissions";
    EXPECT_EQ(write("dangling.wav"), "");
    EXPECT_TRUE(fs::is_symlink("dangling.wav"));
    EXPECT_EQ(readBytes("store/later.wav"), newWav);
    // Only the two written files are in store: no temporary file is left beside them.
    EXPECT_EQ(listDirectory(dir_ / "store"), (std::vector<std::string>{"later.wav", "take.wav"}));
}

// A device or a named pipe is written through: replacing it would destroy
// it (for /dev/null, the whole system's).
TEST_F(SafeOutput, DevicesAndPipesAreWrittenThrough)
{
    // Opening a FIFO for writing waits for a reader, so the reader runs on its own thread before
    // the write and is joined after it.
    ASSERT_EQ(::mkfifo("pipe.wav", 0600), 0);
    std::vector<uint8_t> received;
    std::thread reader([&] { received = readBytes(dir_ / "pipe.wav"); });
    EXPECT_EQ(write("pipe.wav"), "");
    reader.join();
    EXPECT_EQ(received, newWav);
    EXPECT_TRUE(fs::is_fifo("pipe.wav"));

    EXPECT_EQ(write("/dev/null"), "");
    // /dev/null is still the device afterwards, not a file put in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A write that fails is reported with its reason, and not as success.
    std::string error;
    // One mebibyte to /dev/full, which refuses every write with "No space left on device"; no kind
    // is given, so no existing kind is checked.
    const std::vector<uint8_t> big(1 << 20, 'x');
    EXPECT_FALSE(writeOutput({"/dev/full", nullptr, false, {}}, big, error));
    EXPECT_EQ(error, "cannot write '/dev/full': No space left on device");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // Only the pipe is in the directory: writing through made no temporary file.
    EXPECT_EQ(listDirectory(dir_), std::vector<std::string>{"pipe.wav"});
}

TEST_F(SafeOutput, AnUnfinishedFileLeavesNothing)
{
    writeBytes("keep.wav", oldWav);
    {
        OutputFile output;
        std::string error;
        ASSERT_TRUE(output.open({"keep.wav", &wavFileKind, false, {}}, error)) << error;
        ASSERT_TRUE(output.write(newWav));
        // The two entries are keep.wav and the temporary file that holds what was written.
        EXPECT_EQ(listDirectory(dir_).size(), 2u) << "a temporary file beside it";
    }  // never committed
    // The OutputFile is destroyed without being committed, so its temporary file is gone and
    // keep.wav holds its old bytes.
    EXPECT_EQ(listDirectory(dir_), std::vector<std::string>{"keep.wav"});
    EXPECT_EQ(readBytes("keep.wav"), oldWav);
}

}  // namespace
}  // namespace qz5m::tools

// songc and songc-measure as a user runs them: every mistake gets its own
// message at its own line, nothing is written on failure, and songc-measure
// says what it found, or truly why it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_files.h"
#include "tool_process.h"
#include "tool_sources.h"

namespace qz5m::tools::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch directory and SetUp fails the test if none could be made.
// scratch_ is declared before work_, so it is built first and work_ copies a valid path.
class SongcTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(work_.empty()); }

    // Puts the tool's path first as the program name and runs it with the scratch directory as its
    // working directory.
    ToolRun run(const char* tool, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), tool);
        return runTool(arguments, work_.string());
    }
    void writeText(const std::string& name, const std::string& text)
    {
        writeBytes(work_ / name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    ScratchDirectory scratch_;
    const fs::path work_ = scratch_.path();
};

// Lines 1 to 11 are the tiny song's settings and instruments; the body
// starts at line 12.
TEST_F(SongcTool, RefusesWhatTheImageCannotHoldAtTheLineAtFault)
{
    // Cases that only fault a track or a directive reuse this pattern; the one that faults the
    // pattern itself spells its own out.
    const std::string pattern = "pattern 0 \"p\" 2\n 1 t\nend\n";
    const struct {
        std::string body;
        std::string message;
    } cases[] = {
        {"track t 1\n 0 C-4 99\nend\n" + pattern, "13: instrument 99 is not defined (the song defines 2)"},
        {"track t 1\n 0 C-4 03\nend\n" + pattern, "13: instrument 3 is not defined (the song defines 2)"},
        {"track t 1\n 0 C-4 00\nend\n" + pattern, "13: bad instrument '00' (01..16 or ..)"},
        {"track t 1\n 0 C-4 01\nend\npattern 0 \"p\" 2\n 1 t:i05\nend\n",
         "16: instrument 5 is not defined (the song defines 2)"},
        {"track t 1\n 0 C-4 01 .. Z01\nend\n" + pattern,
         "13: unknown effect 'Z' in 'Z01' (0-9, A-H, K, L, P, R, T or X)"},
        {"track t 1\n 0 C-4 01 .. F00\nend\n" + pattern,
         "13: effect F00 would set speed 0 (a new row every tick here, the song's end in other players); give a "
         "speed 1..31 or a tempo 32..255"},
        {"song \"twenty-one bytes long\"\n" + tinyPattern,
         "12: the song name 'twenty-one bytes long' is 21 bytes; at most 20 fit"},
        {"instrument 3 \"twenty-three bytes long\"\n data 1 1\nend\n" + tinyPattern,
         "12: the instrument name 'twenty-three bytes long' is 23 bytes; at most 22 fit"},
        {"speed 0\n" + tinyPattern, "12: speed 0 is outside 1..31"},
        {tinyPattern + "restart 99\n", "18: restart 99 lies beyond the order list (1 entry)"},
        {"instrument 3 \"c\"\n data 1 1\n" + tinyPattern, "12: instrument 3 has no 'end' before line 14"},
        {"track t 1\n 0 C-4 01\n" + pattern, "12: track has no 'end' before line 14"},
        // Quoted as a terminal may show it: no control bytes.
        {"\x1b]0;TITLE\x07\n" + tinyPattern, "12: unknown directive '?]0;TITLE?'"},
    };
    // c.song is rewritten for each case. Every failure must exit with 1, print exactly one
    // 'file:line: message' on standard error, and leave c.song as the only file, with no partial
    // image.
    for (const auto& c : cases) {
        writeText("c.song", tinySongSource(c.body));
        const ToolRun r = run(QZ5M_SONGC_PATH, {"c.song", "c.xm"});
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_EQ(r.err, "songc: c.song:" + c.message + "\n");
        EXPECT_EQ(listDirectory(work_), std::vector<std::string>{"c.song"}) << "nothing written";
    }
}

TEST_F(SongcTool, ReadsASourceThatStartsWithAByteOrderMark)
{
    // The bytes EF BB BF are the UTF-8 byte order mark; the compiled image must still have the
    // tiny song's usual size.
    writeText("marked.song", "\xEF\xBB\xBF" + tinySongSource(tinyPattern));
    const ToolRun r = run(QZ5M_SONGC_PATH, {"marked.song", "marked.xm"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBytes(work_ / "marked.xm").size(), tinySongImageBytes);
}

// Open, read and write problems exit with 1, and usage mistakes such as a missing or extra
// argument exit with 2. Standard output stays empty in every case.
TEST_F(SongcTool, NamesTheFileAndTheReasonWhenItCannotReadOrWrite)
{
    writeText("ok.song", tinySongSource(tinyPattern));
    writeText("notes.txt", "my notes\n");
    // This file starts with the XM signature text, so songc takes it for an image of a song named
    // 'theirs' and refuses to overwrite it without --force.
    writeText("theirs.xm", "Extended Module: theirs");
    // A directory with a source name makes reading fail with the system's own reason.
    fs::create_directory(work_ / "folder.song");
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"missing.song", "x.xm"}, 1, "songc: cannot open 'missing.song': No such file or directory\n"},
        {{"folder.song", "x.xm"}, 1, "songc: cannot read 'folder.song': Is a directory\n"},
        {{"ok.song", "nowhere/x.xm"}, 1, "songc: cannot write 'nowhere/x.xm': No such file or directory\n"},
        {{"ok.song", "folder.song"}, 1, "songc: cannot write 'folder.song': Is a directory\n"},
        {{"ok.song", "ok.song"}, 1, "songc: 'ok.song' is the input; the output must go elsewhere\n"},
        {{"ok.song", "notes.txt"}, 1, "songc: 'notes.txt' exists and is not an XM file; give --force to replace it\n"},
        {{"ok.song", "theirs.xm"}, 1, "songc: 'theirs.xm' holds another song, 'theirs'; give --force to replace it\n"},
        {{"theirs.xm", "x.xm"}, 1, "songc: 'theirs.xm' is an XM file, not a song source\n"},
        // The output forgotten: --report is an option, never a file name.
        {{"ok.song", "--report"}, 2, "songc: missing OUTPUT (see 'songc --help')\n"},
        {{"ok.song"}, 2, "songc: missing OUTPUT (see 'songc --help')\n"},
        {{"ok.song", "x.xm", "y.xm"}, 2, "songc: unexpected argument 'y.xm' (see 'songc --help')\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(QZ5M_SONGC_PATH, c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    // None of the failed runs created or changed a file.
    EXPECT_EQ(listDirectory(work_), (std::vector<std::string>{"folder.song", "notes.txt", "ok.song", "theirs.xm"}));
    EXPECT_EQ(readText(work_ / "notes.txt"), "my notes\n");
    EXPECT_EQ(readText(work_ / "theirs.xm"), "Extended Module: theirs");

    // Compiled again after an edit, the song replaces its own image.
    ASSERT_EQ(run(QZ5M_SONGC_PATH, {"ok.song", "ok.xm"}).exitCode, 0);
    // The note changes from C-4 to D-4, so the image bytes must differ, which proves the second
    // run replaced ok.xm without --force.
    writeText("ok.song", tinySongSource("track t 1\n 0 D-4 01\nend\npattern 0 \"p\" 2\n 1 t\nend\n"));
    const std::vector<uint8_t> before = readBytes(work_ / "ok.xm");
    const ToolRun again = run(QZ5M_SONGC_PATH, {"ok.song", "ok.xm"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(readBytes(work_ / "ok.xm"), before);
    fs::remove(work_ / "ok.xm");

    // --force lets the image replace a text file that was refused above.
    const ToolRun forced = run(QZ5M_SONGC_PATH, {"--force", "ok.song", "notes.txt"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(readBytes(work_ / "notes.txt").size(), tinySongImageBytes);
}

// When the patterns overflow the layout, songc exits with 1 and writes no image, yet --report
// still prints every pattern and the overflow on standard output.
TEST_F(SongcTool, ReportShowsThePatternsAlsoWhenTheyExceedTheBudget)
{
    // Three times 256 empty rows of two channels, 512 bytes each: too much
    // to leave instrument 1 a full header before its data at 2000.
    std::string big;
    for (int p = 0; p < 3; ++p)
        big += "pattern " + std::to_string(p) + (p == 1 ? " \"the bigger one, with a long name\" " : " \"big\" ") +
               "256\nend\n";
    writeText("big.song", tinySongSource(big));
    const ToolRun r = run(QZ5M_SONGC_PATH, {"big.song", "big.xm", "--report"});
    EXPECT_EQ(r.exitCode, 1);
    // rfind(..., 0) == 0 checks that the message begins with this text.
    EXPECT_EQ(r.err.rfind("songc: big.song: layout: the patterns end at byte ", 0), 0u) << r.err;
    // The columns stay aligned past a long name.
    const std::string padded = "big" + std::string(29, ' ');  // as wide as the long name
    for (const std::string& line :
         {"pattern  0 " + padded + " 256 rows    512 bytes", std::string("pattern  1 the bigger one, with a long name 256 rows    512 bytes"),
          "pattern  2 " + padded + " 256 rows    512 bytes", std::string("bytes over the budget")})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_FALSE(fs::exists(work_ / "big.xm"));

    // With the image on standard output, the report goes to standard error.
    writeText("ok.song", tinySongSource(tinyPattern));
    // With '-' as the output, the image goes to standard output and begins with the XM signature
    // and the song name; the report moves to standard error.
    const ToolRun piped = run(QZ5M_SONGC_PATH, {"--report", "ok.song", "-"});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out.size(), tinySongImageBytes);
    EXPECT_EQ(piped.out.rfind("Extended Module: t", 0), 0u);
    EXPECT_NE(piped.err.find("pattern  0 p "), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("instrument 1 header"), std::string::npos) << piped.err;

    // --report with --lint: the warnings (none here) and the report.
    const ToolRun both = run(QZ5M_SONGC_PATH, {"--report", "--lint", "ok.song"});
    EXPECT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(both.out.rfind("pattern  0 p ", 0), 0u) << both.out;
}

// Each failure prints one line after 'songc-measure: ' and nothing on standard output. File and
// range problems exit with 1 and argument mistakes exit with 2.
TEST_F(SongcTool, MeasureSaysWhatItFoundOrWhyItCannot)
{
    // The tone is one second at 44100 Hz; blip.wav has 1000 frames, below the 2048 minimum.
    writeBytes(work_ / "tone.wav", monoWav(toneSamples(220.0, 44100)));
    writeBytes(work_ / "noise.wav", monoWav(noiseSamples(44100)));
    writeBytes(work_ / "kick.wav", monoWav(kickSamples(19968)));
    writeBytes(work_ / "blip.wav", monoWav(toneSamples(220.0, 1000)));
    writeText("notes.wav", "not a sound\n");
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;  // standard error
    } failures[] = {
        {{"missing.wav"}, 1, "cannot open 'missing.wav': No such file or directory"},
        {{"notes.wav"}, 1, "'notes.wav' is not a WAV file"},
        {{"blip.wav"}, 1, "'blip.wav' holds 1000 frames; measuring needs at least 2048"},
        {{"tone.wav", "--to", "99999"}, 1, "the range ends at frame 99999, beyond 'tone.wav' (44100 frames)"},
        {{"tone.wav", "--from", "100", "--to", "200"}, 1, "the range 100..200 holds fewer than 2048 frames"},
        {{"tone.wav", "--from", "30000", "--to", "20000"}, 1, "the range 30000..20000 holds fewer than 2048 frames"},
        {{"tone.wav", "--loop", "100", "99999"}, 1, "the loop 100..99999 ends beyond 'tone.wav' (44100 frames)"},
        {{"tone.wav", "--loop", "abc"}, 2,
         "option '--loop' needs a start and an end frame (see 'songc-measure --help')"},
        {{"tone.wav", "--loop", "abc", "200"}, 2,
         "option '--loop' needs a start and an end frame, not 'abc 200' (see 'songc-measure --help')"},
        {{"tone.wav", "--loop", "300", "200"}, 2,
         "option '--loop' needs its start before its end (see 'songc-measure --help')"},
        {{"tone.wav", "--from", "x"}, 2,
         "option '--from' needs a frame number, not 'x' (see 'songc-measure --help')"},
        {{"tone.wav", "--bogus"}, 2, "unknown option '--bogus' (see 'songc-measure --help')"},
        {{}, 2, "missing FILE.wav (see 'songc-measure --help')"},
    };
    for (const auto& c : failures) {
        const ToolRun r = run(QZ5M_MEASURE_PATH, c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(r.err, "songc-measure: " + c.message + "\n");
        EXPECT_EQ(r.out, "") << c.message;
    }

    // The loop 20000..30000 lies within the 44100 frames, so it succeeds and the output reports
    // the loop along with the pitch and tuning.
    const ToolRun tone = run(QZ5M_MEASURE_PATH, {"tone.wav", "--loop", "20000", "30000"});
    EXPECT_EQ(tone.exitCode, 0) << tone.err;
    for (const char* line : {"tone.wav: 44100 frames, peak 12000", "fundamental 220.000 Hz (A-3", "  tune ",
                             "  loop forward "})
        EXPECT_NE(tone.out.find(line), std::string::npos) << line << "\n" << tone.out;
    // Sounds without a pitch still exit with 0, but they report that no steady pitch was found and
    // print no tuning line.
    for (const char* unpitched : {"noise.wav", "kick.wav"}) {
        const ToolRun r = run(QZ5M_MEASURE_PATH, {unpitched});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("  no steady pitch found over "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("tune"), std::string::npos) << "no tuning for a sound without pitch:\n" << r.out;
    }
}

}  // namespace
}  // namespace qz5m::tools::testing

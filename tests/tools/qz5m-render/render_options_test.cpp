// Command-line parsing of qz5m-render.
#include <gtest/gtest.h>

#include <vector>

#include "render_options.h"

namespace qz5m::render {
namespace {

// Passes the list as it stands, so its first element is already an option or a song path; the
// empty list below yields no song paths at all.
ParsedOptions parse(std::vector<const char*> arguments) { return parseOptions(arguments); }

TEST(ParseOptions, NothingGivenRendersOnePassOfTheBuiltInSong)
{
    const ParsedOptions parsed = parse({});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const RenderOptions& o = parsed.options;
    EXPECT_TRUE(o.songPaths.empty());
    EXPECT_FALSE(o.outputPath);
    EXPECT_FALSE(o.seconds);
    // A threads value of 0 only arrives as the unset default, because an explicit '--threads 0' is
    // refused further down.
    EXPECT_EQ(o.threads, 0);
    EXPECT_FALSE(o.quiet || o.info || o.help || o.version);
    // With no songs and no report or dump flag, renders() and needsSong() are both true; the
    // test's name ties this case to the built-in song.
    EXPECT_TRUE(o.renders());
    EXPECT_TRUE(o.needsSong());
}

// Each case pairs an argument list with a setter that fills the expected RenderOptions. Any field
// that a setter leaves alone must keep its default in the parsed result, so a stray assignment in
// the parser also fails here.
TEST(ParseOptions, TakesValuesInEverySpelling)
{
    using Set = void (*)(RenderOptions&);
    const struct {
        std::vector<const char*> arguments;
        Set expected;
    } cases[] = {
        {{"song.xm", "-o", "out.wav"}, [](RenderOptions& o) { o.songPaths = {"song.xm"}, o.outputPath = "out.wav"; }},
        {{"-oout.wav", "song.xm"}, [](RenderOptions& o) { o.songPaths = {"song.xm"}, o.outputPath = "out.wav"; }},
        {{"--output=out dir/x.wav"}, [](RenderOptions& o) { o.outputPath = "out dir/x.wav"; }},
        {{"--output", "-"}, [](RenderOptions& o) { o.outputPath = "-"; }},
        {{"-t", "2.5"}, [](RenderOptions& o) { o.seconds = 2.5; }},
        {{"--seconds=21600"}, [](RenderOptions& o) { o.seconds = 21600.0; }},
        {{"-t0.001"}, [](RenderOptions& o) { o.seconds = 0.001; }},
        {{"-j", "2", "-q"}, [](RenderOptions& o) { o.quiet = true, o.threads = 2; }},
        {{"--threads=1", "--quiet"}, [](RenderOptions& o) { o.quiet = true, o.threads = 1; }},
        // Short options bundle as getopt users expect.
        {{"-qt1"}, [](RenderOptions& o) { o.quiet = true, o.seconds = 1.0; }},
        {{"-qj2"}, [](RenderOptions& o) { o.quiet = true, o.threads = 2; }},
        {{"-qj", "2"}, [](RenderOptions& o) { o.quiet = true, o.threads = 2; }},
        {{"--info", "a.xm"}, [](RenderOptions& o) { o.info = true, o.songPaths = {"a.xm"}; }},
        {{"--dump-xm", "image.xm"}, [](RenderOptions& o) { o.dumpXmPath = "image.xm"; }},
        {{"--dump-samples", "dir", "--dump-samples=other"},  // the last counts
         [](RenderOptions& o) { o.dumpSamplesDirectory = "other"; }},
        {{"--", "-odd.xm"}, [](RenderOptions& o) { o.songPaths = {"-odd.xm"}; }},
        {{"--dump-samples", "-odd"}, [](RenderOptions& o) { o.dumpSamplesDirectory = "-odd"; }},  // taken as given
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = parse(c.arguments);
        // The first argument labels a failure; the two cases that begin with '--dump-samples'
        // share that label.
        ASSERT_TRUE(parsed.ok()) << c.arguments[0] << ": " << parsed.error;
        const RenderOptions& o = parsed.options;
        // Start from defaults so the setter only states what differs, e.g. '-qj2' sets quiet and
        // threads 2 and leaves seconds unset.
        RenderOptions e;
        c.expected(e);
        EXPECT_EQ(o.songPaths, e.songPaths) << c.arguments[0];
        EXPECT_EQ(o.outputPath, e.outputPath) << c.arguments[0];
        EXPECT_EQ(o.seconds, e.seconds) << c.arguments[0];
        EXPECT_EQ(o.threads, e.threads) << c.arguments[0];
        EXPECT_EQ(o.quiet, e.quiet) << c.arguments[0];
        EXPECT_EQ(o.info, e.info) << c.arguments[0];
        EXPECT_EQ(o.dumpXmPath, e.dumpXmPath) << c.arguments[0];
        EXPECT_EQ(o.dumpSamplesDirectory, e.dumpSamplesDirectory) << c.arguments[0];
    }
}

// --info and the dump options turn rendering off by themselves, and naming an output with -o turns
// it back on. --dump-samples alone needs no song, but it needs one once -o asks for a rendering
// too.
TEST(ParseOptions, ReportsAndDumpsReplaceTheRenderingUnlessAnOutputIsNamed)
{
    EXPECT_FALSE(parse({"--info"}).options.renders());
    EXPECT_FALSE(parse({"--dump-xm", "x.xm"}).options.renders());
    EXPECT_FALSE(parse({"--dump-samples", "d"}).options.needsSong());
    EXPECT_TRUE(parse({"--info", "-o", "x.wav"}).options.renders());
    EXPECT_TRUE(parse({"--dump-samples", "d", "-o", "x.wav"}).options.needsSong());
}

// Help counts as success even after an unknown option or a bad value, so the parser must scan the
// whole list for -h or --help before it reports an error. --version likewise ignores extra song
// paths.
TEST(ParseOptions, HelpWinsOverEverythingElseThenVersion)
{
    for (const auto& arguments : {std::vector<const char*>{"--help"}, {"-h"}, {"--bogus", "--help"},
                                  {"--dump-samples", "x", "-h"}, {"-t", "nonsense", "--help"}}) {
        const ParsedOptions parsed = parse(arguments);
        EXPECT_TRUE(parsed.ok());
        EXPECT_TRUE(parsed.options.help);
    }
    const ParsedOptions version = parse({"--version", "a.xm", "b.xm"});
    EXPECT_TRUE(version.ok() && version.options.version) << version.error;
    EXPECT_FALSE(parse({"--", "--help"}).options.help);  // a song named --help
}

// Messages are compared exactly. The option is named by its long spelling even when the short one
// was typed, as with -o and '--output'. An empty value is treated as missing, whether given after
// '=' or as the next argument.
TEST(ParseOptions, RefusesWhatItDoesNotUnderstand)
{
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "song.xm"}, "unknown option '-x'"},
        {{"-qv"}, "unknown option '-v' in '-qv'"},
        {{"--dump-samplesX"}, "unknown option '--dump-samplesX'"},
        {{"--info=yes"}, "option '--info' takes no value"},
        {{"--dump-samples"}, "option '--dump-samples' needs a directory"},
        {{"--dump-samples="}, "option '--dump-samples' needs a directory"},
        {{"--dump-samples", ""}, "option '--dump-samples' needs a directory"},
        {{"-o"}, "option '--output' needs a file name"},
        {{"--dump-xm"}, "option '--dump-xm' needs a file name"},
        {{"--dump-xm", "x.xm", "a.xm", "b.xm"}, "--dump-xm takes one song, not 2"},
        {{"--stems", "d", "a.xm", "b.xm", "c.xm"}, "--stems takes one song, not 3"},
        {{"-o", "-", "a.xm", "b.xm"}, "standard output takes one song's WAV, not 2"},
        {{""}, "an empty song file name"},
        {{"--dump-samples", "out", "song.xm"}, "'--dump-samples' alone uses no song; drop 'song.xm'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.arguments).error, c.error);
    }
    // --seconds must be a finite number above 0 and at most 21600, which was accepted above while
    // 21600.5 is refused. Units, nan, inf and an empty value fail too, and the message names
    // --seconds even when -t was typed.
    for (const char* seconds : {"0", "-1", "abc", "2s", "nan", "inf", "21600.5", "1e9", ""}) {
        const ParsedOptions parsed = parse({"-t", seconds});
        EXPECT_FALSE(parsed.ok()) << seconds;
        EXPECT_NE(parsed.error.find("--seconds"), std::string::npos) << parsed.error;
    }
    // 1 and 2 are accepted above, while 0, 65, negative, word and fractional values fail with a
    // message that names --threads.
    for (const char* threads : {"0", "65", "-2", "two", "1.5"}) {
        const ParsedOptions parsed = parse({"--threads", threads});
        EXPECT_FALSE(parsed.ok()) << threads;
        EXPECT_NE(parsed.error.find("--threads"), std::string::npos) << parsed.error;
    }
}

// Only substrings are checked, so the layout of the usage text may change as long as every needle
// stays in it.
TEST(UsageText, DocumentsEveryOptionAndTheExitCodes)
{
    const std::string text = usageText();
    for (const char* needle : {"[SONG.xm ...]", "--output FILE", "--seconds N", "--threads N", "--info", "--dump-xm FILE",
                               "--dump-samples DIR", "--quiet", "--help", "--version", "zerith.wav", "30 minutes",
                               "44,100 Hz", "Exit status"}) {
        EXPECT_NE(text.find(needle), std::string::npos) << needle;
    }
}

}  // namespace
}  // namespace qz5m::render

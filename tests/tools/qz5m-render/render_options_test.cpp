// Command-line parsing of qz5m-render.
#include <gtest/gtest.h>

#include <vector>

#include "render_options.h"

namespace qz5m::render {
namespace {

ParsedOptions parse(std::vector<const char*> arguments) { return parseOptions(arguments); }

TEST(ParseOptions, AcceptsTheDumpOptionInBothSpellings)
{
    const struct {
        std::vector<const char*> arguments;
        const char* directory;
    } cases[] = {
        {{"--dump-samples", "out"}, "out"},
        {{"--dump-samples=out dir"}, "out dir"},
        {{"--dump-samples", "a", "--dump-samples", "b"}, "b"},  // the last one counts
        {{"--dump-samples", "-odd"}, "-odd"},                   // the value is taken as given
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = parse(c.arguments);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_FALSE(parsed.options.help);
        EXPECT_EQ(parsed.options.dumpSamplesDirectory.value_or(""), c.directory);
    }
}

TEST(ParseOptions, HelpWinsOverEverythingElse)
{
    for (const auto& arguments : {std::vector<const char*>{"--help"}, {"-h"}, {"--bogus", "--help"},
                                  {"--dump-samples", "x", "-h"}}) {
        const ParsedOptions parsed = parse(arguments);
        EXPECT_TRUE(parsed.ok());
        EXPECT_TRUE(parsed.options.help);
    }
}

TEST(ParseOptions, RefusesWhatItDoesNotUnderstand)
{
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {{}, "nothing to do; give --dump-samples DIR"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "--dump-samples", "out"}, "unknown option '-x'"},
        {{"--dump-samples"}, "option '--dump-samples' needs a directory"},
        {{"--dump-samples="}, "option '--dump-samples' needs a directory"},
        {{"--dump-samples", ""}, "option '--dump-samples' needs a directory"},
        {{"--dump-samples", "out", "extra"}, "unexpected argument 'extra'"},
        {{"--dump-samplesX"}, "unknown option '--dump-samplesX'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.arguments).error, c.error);
    }
}

TEST(UsageText, DocumentsEveryOptionAndTheExitCodes)
{
    const std::string text = usageText();
    for (const char* needle : {"--dump-samples DIR", "--help", "instrument_NN.wav", "44,100 Hz", "Exit status"}) {
        EXPECT_NE(text.find(needle), std::string::npos) << needle;
    }
}

}  // namespace
}  // namespace qz5m::render

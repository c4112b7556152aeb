// The command line every tool shares: spellings, operands, the messages of
// a wrong command line, and the help text made from the same table.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"

namespace qz5m::tools {
namespace {

// A tool with a flag, a text, a checked number, a two-word option and two
// operands, the second optional.
struct Options {
    bool quiet = false;
    std::optional<std::string> output;
    // Set by the --count callback; left empty when the value is not a whole number from 1 to 9.
    std::optional<long> count;
    std::optional<std::pair<std::string, std::string>> pair;
    std::optional<std::string> source;
    std::optional<std::string> target;
};

// The --count and --pair callbacks write into o through the captured reference, so o must outlive
// every parse made with this line.
CommandLine lineFor(Options& o)
{
    CommandLine line("tool", "[OPTIONS] SOURCE [TARGET]", "Does a thing.\n");
    line.flag("quiet", 'q', "say less", o.quiet)
        .text("output", 'o', "FILE", "a file name", "write to FILE", o.output)
        .value("count", 'n', "N", "a count", "do it N times", [&o](std::string_view v) -> std::string {
            o.count = parseWholeNumber(v, 1, 9);
            return o.count ? "" : "option '--count' needs 1 to 9, not '" + std::string(v) + "'";
        })
        .values("pair", "A B", 2, "two words", "take A and B",
                [&o](std::span<const std::string_view> v) -> std::string {
                    o.pair = {std::string(v[0]), std::string(v[1])};
                    return {};
                })
        .operand("SOURCE", "source name", o.source, true)
        .operand("TARGET", "target name", o.target)
        .tooManyOperands("two at most")
        .epilogue("A closing paragraph that is long enough to be laid out over more than one line of the help "
                  "text, at its width.");
    return line;
}

struct Parsed {
    CommandLineOutcome outcome;
    std::string error;
    Options options;
};

Parsed parse(std::vector<const char*> arguments)
{
    Parsed parsed{};
    CommandLine line = lineFor(parsed.options);
    parsed.outcome = line.parse(arguments);
    parsed.error = line.error();
    return parsed;
}

TEST(CommandLine, TakesEverySpellingInAnyOrder)
{
    const struct {
        std::vector<const char*> arguments;
        std::optional<std::string> output;
        std::optional<long> count;
        std::optional<std::string> target;
    } cases[] = {
        {{"s", "-o", "x"}, "x", std::nullopt, std::nullopt},
        {{"-ox", "s"}, "x", std::nullopt, std::nullopt},
        {{"--output=a b", "s"}, "a b", std::nullopt, std::nullopt},
        {{"s", "--output", "-"}, "-", std::nullopt, std::nullopt},  // standard output
        {{"s", "-", "--count", "3"}, std::nullopt, 3, "-"},         // "-" is an operand
        {{"-n3", "s", "t"}, std::nullopt, 3, "t"},
        {{"--count=9", "s"}, std::nullopt, 9, std::nullopt},
        {{"-o", "first", "s", "-o", "last"}, "last", std::nullopt, std::nullopt},  // the last counts
        {{"s", "--", "-q"}, std::nullopt, std::nullopt, "-q"},  // after "--", operands only
        {{"-o", "-odd", "s"}, "-odd", std::nullopt, std::nullopt},  // a value is taken as given
        // Short options bundle as getopt takes them: the first that takes a
        // value takes the rest of the word, or the next one.
        {{"-qn3", "s"}, std::nullopt, 3, std::nullopt},
        {{"-qo", "x", "s"}, "x", std::nullopt, std::nullopt},
        {{"-qoqn3", "s"}, "qn3", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.arguments);
        ASSERT_EQ(p.outcome, CommandLineOutcome::run) << c.arguments[0] << ": " << p.error;
        EXPECT_EQ(p.options.source, "s") << c.arguments[0];
        EXPECT_EQ(p.options.output, c.output) << c.arguments[0];
        EXPECT_EQ(p.options.count, c.count) << c.arguments[0];
        EXPECT_EQ(p.options.target, c.target) << c.arguments[0];
    }
    // The bundled -q still counts as a flag before the -n that takes the rest of the word.
    EXPECT_TRUE(parse({"-qn3", "s"}).options.quiet);
    const Parsed both = parse({"-q", "--pair", "a", "b", "s"});
    ASSERT_EQ(both.outcome, CommandLineOutcome::run) << both.error;
    EXPECT_TRUE(both.options.quiet);
    EXPECT_EQ(both.options.pair, (std::pair<std::string, std::string>{"a", "b"}));
    EXPECT_EQ(both.options.source, "s");
}

// A missing value is named by the option's long spelling and its value description even when typed
// short; an empty value, after "=" or as its own word, counts as missing; "--pair=a b" is refused
// because "=" gives only one of the two words; an empty operand is named by its description.
TEST(CommandLine, SaysWhatIsWrongInOneLine)
{
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {{}, "missing SOURCE"},
        {{"-q"}, "missing SOURCE"},
        {{"s", "--bogus"}, "unknown option '--bogus'"},
        {{"s", "-x"}, "unknown option '-x'"},
        {{"s", "-qx"}, "unknown option '-x' in '-qx'"},
        {{"s", "--quiet=yes"}, "option '--quiet' takes no value"},
        {{"s", "--help=yes"}, "option '--help' takes no value"},
        {{"s", "--bogus=yes"}, "unknown option '--bogus'"},
        {{"s", "-qo"}, "option '--output' needs a file name"},
        {{"s", "--out"}, "unknown option '--out'"},  // no abbreviations
        {{"s", "-o"}, "option '--output' needs a file name"},
        {{"s", "--output="}, "option '--output' needs a file name"},
        {{"s", "-o", ""}, "option '--output' needs a file name"},
        {{"s", "--count", "0"}, "option '--count' needs 1 to 9, not '0'"},
        {{"s", "--pair", "a"}, "option '--pair' needs two words"},
        {{"s", "--pair=a", "b"}, "option '--pair' needs two words"},
        {{"s", "t", "u"}, "unexpected argument 'u' (two at most)"},
        {{""}, "an empty source name"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.arguments);
        EXPECT_EQ(p.outcome, CommandLineOutcome::usageError) << c.error;
        EXPECT_EQ(p.error, c.error);
    }
}

// --help is found even after an unknown option or a value that would be refused, and inside a
// bundle such as -qh; --version wins over an unknown option but not over --help.
TEST(CommandLine, HelpWinsOverEverythingThenVersion)
{
    for (const auto& arguments : {std::vector<const char*>{"--help"}, {"-h"}, {"--bogus", "--help"},
                                  {"-n", "nonsense", "-h"}, {"--version", "--help"}, {"-qh"}}) {
        EXPECT_EQ(parse(arguments).outcome, CommandLineOutcome::help) << arguments[0];
    }
    EXPECT_EQ(parse({"--version", "--bogus"}).outcome, CommandLineOutcome::version);
    // After "--", "--help" is only an operand, and after -o, the h is its value, so neither asks
    // for help.
    EXPECT_EQ(parse({"s", "--", "--help"}).outcome, CommandLineOutcome::run) << "a target named --help";
    EXPECT_EQ(parse({"s", "-oh"}).outcome, CommandLineOutcome::run) << "an output named h";
}

TEST(CommandLine, HelpListsEveryOptionFromTheSameTable)
{
    Options unused;
    const std::string usage = lineFor(unused).usage();
    // rfind from position 0 checks that the help starts with the usage line, the description and a
    // blank line.
    EXPECT_EQ(usage.rfind("Usage: tool [OPTIONS] SOURCE [TARGET]\nDoes a thing.\n\n", 0), 0u) << usage;
    // Descriptions start at column 22: "  -q, --quiet" is 13 characters and 9 spaces follow; an
    // option without a short form is indented 6 so its long name lines up with the others.
    for (const char* entry : {"\n  -q, --quiet         say less\n", "\n  -o, --output FILE   write to FILE\n",
                              "\n  -n, --count N       do it N times\n", "\n      --pair A B      take A and B\n",
                              "\n  -h, --help          show this help and exit\n",
                              "\n      --version       show the version and exit\n"}) {
        EXPECT_NE(usage.find(entry), std::string::npos) << entry << usage;
    }
    // Walks the help line by line; each line, the wrapped epilogue included, must be at most 79
    // characters.
    std::size_t start = 0;
    while (start < usage.size()) {
        const std::size_t end = usage.find('\n', start);
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_NE(usage.find("\n\nA closing paragraph"), std::string::npos) << usage;
}

// parseWholeNumber takes only decimal digits with an optional minus and refuses fractions, hex,
// trailing letters, a leading space, values outside the range and numbers too big to hold;
// parseDecimal takes an exponent but refuses nan, inf, 1e999 (beyond a double), a unit and a
// decimal comma.
TEST(CommandLine, NumbersAreWholeAndWithinTheirRange)
{
    EXPECT_EQ(parseWholeNumber("42", 0, 100), 42);
    EXPECT_EQ(parseWholeNumber("-3", -5, 5), -3);
    for (const char* text : {"", "4.5", "0x10", "12a", " 1", "101", "99999999999999999999"})
        EXPECT_FALSE(parseWholeNumber(text, 0, 100)) << text;
    EXPECT_EQ(parseDecimal("2.5"), 2.5);
    EXPECT_EQ(parseDecimal("1e3"), 1000.0);
    for (const char* text : {"", "nan", "inf", "1e999", "2s", "1,5"})
        EXPECT_FALSE(parseDecimal(text)) << text;
}

}  // namespace
}  // namespace qz5m::tools

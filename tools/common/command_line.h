// The command line every tool reads the same way, and the --help text made
// from the same table.
//
// Long options take their value as "--name VALUE" or "--name=VALUE", short
// ones as "-o VALUE" or "-oVALUE"; flags take none, and short ones bundle
// as getopt takes them ("-qt1" is "-q -t 1"). Options and operands
// may come in any order; "--" ends the options, and "-" alone is an operand
// (standard output or input, where the tool says so). --help wins over
// everything else, then --version: both are always there.
//
// A tool declares each option in one line:
//
//     CommandLine line("songc", "[OPTIONS] SOURCE OUTPUT", "Compiles ...");
//     line.flag("report", 0, "print what each pattern costs", options.report);
//     line.operand("SOURCE", options.source, "a source file name");
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz5m::tools {

// What the parse asks the tool to do.
enum class CommandLineOutcome {
    run,         // the arguments are stored in the tool's options
    help,        // show usage() and end with success
    version,     // show the version line and end with success
    usageError,  // error() says what is wrong
    document,    // show document() and end with success (the build's request)
};

// What an option's value or an operand names, for the manual page and for
// shell completion: free text, a file (any, or one of these extensions), a
// directory, or one word of a fixed set.
struct ValueKind {
    enum class Type { text, file, directory, word };
    Type type = Type::text;
    std::vector<std::string> items;  // file: extensions without the dot; word: the words
};
ValueKind anyFile();
ValueKind filesEnding(std::vector<std::string> extensions);
ValueKind directory();
ValueKind oneOf(std::vector<std::string> words);

// The hidden options the build runs a tool with, each alone, to make its
// manual page and its bash completion from the table that prints --help.
inline constexpr const char* manualPageOption = "--generate-manual-page";
inline constexpr const char* bashCompletionOption = "--generate-bash-completion";

class CommandLine {
public:
    // Stores the value of an option; returns an error message, or empty.
    using Store = std::function<std::string(std::string_view value)>;
    // Stores the values of an option that takes several words.
    using StoreAll = std::function<std::string(std::span<const std::string_view> values)>;

    // synopsis: what follows the tool's name on the usage line;
    // description: the paragraph after it (lines end with '\n').
    CommandLine(std::string tool, std::string synopsis, std::string description);

    // An option without a value. longName without its dashes; shortName 0
    // for none.
    CommandLine& flag(std::string longName, char shortName, std::string help, bool& target);
    // An option with a value, stored as given (it must not be empty).
    // valueName for the help text ("FILE"), valueWhat for messages ("a file
    // name").
    CommandLine& text(std::string longName, char shortName, std::string valueName, std::string valueWhat,
                      std::string help, std::optional<std::string>& target);
    // An option with a value that store checks and keeps.
    CommandLine& value(std::string longName, char shortName, std::string valueName, std::string valueWhat,
                       std::string help, Store store);
    // An option followed by count values, as separate words only
    // ("--loop START END"); valueNames names them all for the help text.
    CommandLine& values(std::string longName, std::string valueNames, int count, std::string valueWhat,
                        std::string help, StoreAll store);

    // Operands, taken in the order declared. A required one that is
    // missing is a usage error ("missing SOURCE"). what names it in
    // messages: "a song file name" gives "an empty song file name".
    CommandLine& operand(std::string name, std::string what, std::optional<std::string>& target,
                         bool required = false);
    // Any number of operands, the last declared: each one left is added.
    CommandLine& operands(std::string name, std::string what, std::vector<std::string>& target);
    // Said after "unexpected argument 'X'" when there are too many operands.
    CommandLine& tooManyOperands(std::string note);
    // A paragraph after the options in the help text: one line of text is
    // laid out to the width of the help, text with line breaks kept as is.
    CommandLine& epilogue(std::string text);
    // The exit status paragraph (tool_conventions.h), the help's last; the
    // manual lists the codes. more follows it ("q ends it with 0.").
    CommandLine& exitStatus(std::string failures, std::string more = {});

    // What the option or operand declared last names (free text unless
    // said): its completion, and its words in the manual.
    CommandLine& takes(ValueKind kind);
    // For the manual page only: the one line under NAME ("render songs to
    // WAV files"), and examples, each a command and what it does.
    CommandLine& summary(std::string text);
    CommandLine& example(std::string command, std::string what);
    // A program that takes no command line at all: its manual has no
    // options and says so.
    CommandLine& ignoresArguments();

    CommandLineOutcome parse(std::span<const char* const> arguments);
    CommandLineOutcome parse(int argc, char** argv);
    const std::string& error() const { return error_; }

    std::string usage() const;
    const std::string& tool() const { return tool_; }
    // The manual page (man(7) roff, section 1) and the bash completion
    // script, from the same table as usage() (command_line_docs.cpp).
    std::string manualPage() const;
    std::string bashCompletion() const;
    // What the hidden option asked for: one of the two above.
    const std::string& document() const { return document_; }

    // The whole start of a tool's main: parses, and when the tool must end
    // at once (help, version, a usage error) prints what belongs where and
    // returns the exit code.
    std::optional<int> handle(int argc, char** argv, std::FILE* out = stdout, std::FILE* errors = stderr);
    // A wrong command line found after the parse (options that do not go
    // together): the one line with the hint to --help; returns exitUsage.
    int usageError(const std::string& message, std::FILE* errors = stderr) const;

private:
    struct Option {
        std::string longName;
        char shortName;
        std::string valueName;  // empty: a flag
        std::string valueWhat;
        std::string help;
        std::function<void()> set;  // flags
        Store store;                // one value
        int count = 1;              // values taken by storeAll
        StoreAll storeAll;          // several values
        ValueKind kind = {};
    };
    struct Operand {
        std::string name;
        std::string what;
        std::optional<std::string>* target;
        bool required;
        std::vector<std::string>* list = nullptr;  // takes every operand left
        ValueKind kind = {};
    };
    struct Example {
        std::string command;
        std::string what;
    };

    const Option* findLong(std::string_view name) const;
    const Option* findShort(char name) const;
    // Stores the value of an option that takes one (attached to it, or the
    // next arguments); the message for a wrong one, or empty.
    std::string take(const Option& option, std::optional<std::string_view> attached,
                     std::span<const char* const> arguments, std::size_t& i);
    std::string fail(std::string message);

    std::string tool_;
    std::string synopsis_;
    std::string description_;
    std::vector<Option> options_;
    std::vector<Operand> operands_;
    std::string tooMany_;
    std::string epilogue_;
    std::vector<std::string> paragraphs_;  // the epilogue as given, for the manual
    std::string exitFailures_;
    std::string exitMore_;
    std::string summary_;
    std::vector<Example> examples_;
    bool ignoresArguments_ = false;
    bool lastIsOperand_ = false;  // what takes() applies to
    std::string document_;
    std::string error_;
    bool help_ = false;
    bool version_ = false;
};

// Value checks for CommandLine::value: a whole decimal number within
// [low, high]; a finite number with decimals. Nothing when the whole text is
// not such a number.
std::optional<long> parseWholeNumber(std::string_view text, long low, long high);
std::optional<double> parseDecimal(std::string_view text);

}  // namespace qz5m::tools

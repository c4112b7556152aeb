/*
 * Parses a tool's arguments against a table of options and operands built by chained declaration
 * calls, and lays out the --help text from that same table. Each declaration appends to options_
 * or operands_ and records in lastIsOperand_ which kind came last, so that takes() sets the value
 * kind of that entry. parse scans every argument for --help and --version first, then walks them
 * again, setting flags, passing values to each option's Store and filling operands in declared
 * order; a usage error leaves its message in error_. handle joins parse to the output streams and
 * exit codes, and the two number parsers serve as checks inside Store callbacks.
 */
#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "terminal.h"
#include "tool_conventions.h"

namespace qz5m::tools {

namespace {

// A left part of 21 or more characters leaves no gap before this column, so usage() puts its help
// on the next line instead.
constexpr std::size_t helpColumn = 22;  // where an option's help starts
// No word is placed past this column unless it is the first on its line.
constexpr std::size_t textWidth = 79;

// Words of text laid out from column `indent` to textWidth; the first line
// continues what is already on the line (at column `at`).
std::string wrap(const std::string& text, std::size_t indent, std::size_t at)
{
    // Example: at 22, indent 22, text "show this": "show" needs no space (column 22 is not past
    // indent) and ends at 26; "this" fits (26 + 1 + 4 = 31), so it follows after one space.
    std::string out;
    std::size_t column = at;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        // Runs of spaces give empty words, which are dropped, so they collapse to one space.
        if (word.empty())
            continue;
        // A word breaks the line only when something already stands after the indent, so a word
        // wider than the line is never pushed onto a line of its own with nothing before it.
        if (column > indent && column + 1 + word.size() > textWidth) {
            out += '\n' + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    // A newline is always added, so even empty text yields one line end.
    return out + '\n';
}

}  // namespace

CommandLine::CommandLine(std::string tool, std::string synopsis, std::string description)
    : tool_(std::move(tool)), synopsis_(std::move(synopsis)), description_(std::move(description))
{
}

// Builders for takes(); anyFile and directory carry no items.
ValueKind anyFile() { return {ValueKind::Type::file, {}}; }
ValueKind filesEnding(std::vector<std::string> extensions) { return {ValueKind::Type::file, std::move(extensions)}; }
ValueKind directory() { return {ValueKind::Type::directory, {}}; }
ValueKind oneOf(std::vector<std::string> words) { return {ValueKind::Type::word, std::move(words)}; }

CommandLine& CommandLine::flag(std::string longName, char shortName, std::string help, bool& target)
{
    lastIsOperand_ = false;
    // The flag keeps a reference to target, which must outlive parse; the empty valueName is what
    // marks it as a flag everywhere else.
    options_.push_back({std::move(longName), shortName, {}, {}, std::move(help), [&target] { target = true; }, {}, 1, {}});
    return *this;
}

CommandLine& CommandLine::text(std::string longName, char shortName, std::string valueName, std::string valueWhat,
                               std::string help, std::optional<std::string>& target)
{
    return value(std::move(longName), shortName, std::move(valueName), std::move(valueWhat), std::move(help),
                 [&target](std::string_view v) {
                     // An empty message means the value was accepted; take() has already rejected
                     // an empty value before this runs.
                     target = std::string(v);
                     return std::string();
                 });
}

CommandLine& CommandLine::value(std::string longName, char shortName, std::string valueName, std::string valueWhat,
                                std::string help, Store store)
{
    lastIsOperand_ = false;
    options_.push_back({std::move(longName), shortName, std::move(valueName), std::move(valueWhat), std::move(help),
                        {}, std::move(store), 1, {}});
    return *this;
}

CommandLine& CommandLine::values(std::string longName, std::string valueNames, int count, std::string valueWhat,
                                 std::string help, StoreAll store)
{
    lastIsOperand_ = false;
    // A shortName of 0 means findShort never matches this option, so several-value options are
    // reachable only by their long name.
    options_.push_back({std::move(longName), 0, std::move(valueNames), std::move(valueWhat), std::move(help), {},
                        {}, count, std::move(store)});
    return *this;
}

CommandLine& CommandLine::operand(std::string name, std::string what, std::optional<std::string>& target,
                                  bool required)
{
    lastIsOperand_ = true;
    operands_.push_back({std::move(name), std::move(what), &target, required});
    return *this;
}

CommandLine& CommandLine::operands(std::string name, std::string what, std::vector<std::string>& target)
{
    lastIsOperand_ = true;
    // A null target with a list marks the operand that absorbs every further operand in parse().
    operands_.push_back({std::move(name), std::move(what), nullptr, false, &target});
    return *this;
}

CommandLine& CommandLine::tooManyOperands(std::string note)
{
    tooMany_ = std::move(note);
    return *this;
}

CommandLine& CommandLine::epilogue(std::string text)
{
    paragraphs_.push_back(text);
    // A paragraph written as one line is laid out here; one with its own
    // line breaks stays as it is.
    const std::size_t firstBreak = text.find('\n');
    // A text whose only break is a trailing newline still counts as one line: substr drops that
    // newline before wrapping, and npos takes the whole text.
    if (firstBreak == std::string::npos || firstBreak + 1 == text.size())
        text = wrap(text.substr(0, firstBreak), 0, 0);
    // Paragraphs after the first are separated by a blank line, since each text already ends with
    // a newline.
    epilogue_ += epilogue_.empty() ? text : "\n" + text;
    return *this;
}

CommandLine& CommandLine::exitStatus(std::string failures, std::string more)
{
    epilogue(exitStatusHelp(failures) + (more.empty() ? "" : " " + more));
    paragraphs_.pop_back();  // the manual gives the codes a section of their own
    exitFailures_ = std::move(failures);
    exitMore_ = std::move(more);
    return *this;
}

CommandLine& CommandLine::takes(ValueKind kind)
{
    // Called before anything is declared, this changes nothing.
    if (lastIsOperand_ && !operands_.empty())
        operands_.back().kind = std::move(kind);
    else if (!lastIsOperand_ && !options_.empty())
        options_.back().kind = std::move(kind);
    return *this;
}

CommandLine& CommandLine::summary(std::string text)
{
    summary_ = std::move(text);
    return *this;
}

CommandLine& CommandLine::example(std::string command, std::string what)
{
    examples_.push_back({std::move(command), std::move(what)});
    return *this;
}

CommandLine& CommandLine::ignoresArguments()
{
    ignoresArguments_ = true;
    return *this;
}

const CommandLine::Option* CommandLine::findLong(std::string_view name) const
{
    // First match wins, so a later option with the same long name could never be reached.
    for (const Option& option : options_)
        if (option.longName == name)
            return &option;
    return nullptr;
}

const CommandLine::Option* CommandLine::findShort(char name) const
{
    for (const Option& option : options_)
        if (option.shortName != 0 && option.shortName == name)
            return &option;
    return nullptr;
}

std::string CommandLine::take(const Option& option, std::optional<std::string_view> attached,
                              std::span<const char* const> arguments, std::size_t& i)
{
    const std::string needs = "option '--" + option.longName + "' needs " + option.valueWhat;
    if (option.storeAll) {
        std::vector<std::string_view> values;
        // Exactly count following words are taken, never an attached value, so "--loop=1 2" is
        // rejected; "--loop 10 20" with count 2 moves i past both words.
        while (!attached && values.size() < static_cast<std::size_t>(option.count) && i + 1 < arguments.size())
            values.push_back(arguments[++i]);
        // When too few words remain, i has already advanced, but the error stops the parse.
        if (attached || values.size() < static_cast<std::size_t>(option.count))
            return needs;
        return option.storeAll(values);
    }
    std::string_view value;
    if (attached)
        value = *attached;
    else if (i + 1 < arguments.size())
        value = arguments[++i];
    // An empty value comes from "--name=", a trailing option with nothing after it, or an empty
    // next argument; all three give the same message. A next argument that starts with '-' is
    // taken as the value.
    if (value.empty())
        return needs;
    return option.store(value);
}

std::string CommandLine::fail(std::string message)
{
    error_ = std::move(message);
    return error_;
}

CommandLineOutcome CommandLine::parse(std::span<const char* const> arguments)
{
    error_.clear();
    // The build's requests come alone, and are no options a user sees.
    if (arguments.size() == 1 && std::string_view(arguments[0]) == manualPageOption) {
        document_ = manualPage();
        return CommandLineOutcome::document;
    }
    if (arguments.size() == 1 && std::string_view(arguments[0]) == bashCompletionOption) {
        document_ = bashCompletion();
        return CommandLineOutcome::document;
    }
    // --help and --version are honoured whatever else is wrong.
    for (const char* argument : arguments) {
        const std::string_view a = argument;
        // After "--", "--help" is an operand, not a request.
        if (a == "--")
            break;
        help_ = help_ || a == "--help";
        version_ = version_ || a == "--version";
        // -h alone or in a bundle of flags ("-qh"), not in the value a
        // bundled option takes ("-ofoo-h").
        for (std::size_t k = 1; !a.starts_with("--") && a.starts_with("-") && k < a.size(); ++k) {
            help_ = help_ || a[k] == 'h';
            if (const Option* option = findShort(a[k]); option && !option->valueName.empty())
                break;
        }
    }
    if (help_)
        return CommandLineOutcome::help;
    if (version_)
        return CommandLineOutcome::version;

    std::size_t operandsTaken = 0;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        // "-" alone and any word not starting with '-' are operands, as is an empty argument,
        // which is then reported as empty.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            // Once the position of a final list operand is reached, the index is pinned to it.
            // With SOURCE then FILES, the first operand fills SOURCE and each later one is added
            // to FILES.
            const bool intoList = !operands_.empty() && operands_.back().list && operandsTaken + 1 >= operands_.size();
            if (intoList)
                operandsTaken = operands_.size() - 1;
            // Only possible without a list operand.
            if (operandsTaken == operands_.size()) {
                fail("unexpected argument '" + std::string(a) + "'" + (tooMany_.empty() ? "" : " (" + tooMany_ + ")"));
                return CommandLineOutcome::usageError;
            }
            const Operand& operand = operands_[operandsTaken++];
            // The slot is found first, so the message names the operand that would have held the
            // empty argument.
            if (a.empty()) {
                fail("an empty " + operand.what);
                return CommandLineOutcome::usageError;
            }
            if (operand.list)
                operand.list->push_back(std::string(a));
            else
                *operand.target = std::string(a);
            continue;
        }
        std::string problem;
        if (a.starts_with("--")) {
            // --name, or --name=VALUE for an option that takes one.
            const std::string_view body = a.substr(2);
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const Option* option = findLong(name);
            // A bare --help or --version has already returned, so only "--help=x" or "--version=x"
            // reaches here.
            if (!option && (name == "help" || name == "version"))
                problem = "option '--" + std::string(name) + "' takes no value";
            else if (!option)
                problem = "unknown option '" + std::string(a.substr(0, equals == body.npos ? a.npos : equals + 2)) + "'";
            else if (option->valueName.empty() && equals != body.npos)
                problem = "option '--" + option->longName + "' takes no value";
            else if (option->valueName.empty())
                option->set();
            else
                problem = take(*option, equals == body.npos ? std::nullopt : std::optional(body.substr(equals + 1)),
                               arguments, i);
        } else {
            // Short options bundle as getopt takes them: "-qt1" is "-q -t 1";
            // the first that takes a value takes the rest of the word.
            for (std::size_t k = 1; k < a.size() && problem.empty(); ++k) {
                // The loop stops at the first problem.
                const Option* option = findShort(a[k]);
                if (!option) {
                    problem = "unknown option '-" + std::string(1, a[k]) + "'" +
                              (a.size() > 2 ? " in '" + std::string(a) + "'" : "");
                } else if (option->valueName.empty()) {
                    option->set();
                } else {
                    problem = take(*option, k + 1 < a.size() ? std::optional(a.substr(k + 1)) : std::nullopt,
                                   arguments, i);
                    // The value took the rest of the word (or the next argument), so no letters
                    // remain to read as options.
                    break;
                }
            }
        }
        if (!problem.empty()) {
            fail(problem);
            return CommandLineOutcome::usageError;
        }
    }
    // Only the first missing required operand is reported.
    for (std::size_t k = operandsTaken; k < operands_.size(); ++k) {
        if (operands_[k].required) {
            fail("missing " + operands_[k].name);
            return CommandLineOutcome::usageError;
        }
    }
    return CommandLineOutcome::run;
}

CommandLineOutcome CommandLine::parse(int argc, char** argv)
{
    // Skips the program name; argc of 0 or 1 gives an empty span.
    return parse(std::span<const char* const>(argv + 1, argc > 1 ? static_cast<std::size_t>(argc - 1) : 0));
}

std::string CommandLine::usage() const
{
    std::string text = "Usage: " + tool_ + " " + synopsis_ + "\n" + description_ + "\n";
    auto entry = [&](const std::string& left, const std::string& help) {
        text += left;
        // Example: "  -o, --output FILE" is 19 characters, so 3 spaces pad it to column 22.
        if (left.size() + 1 >= helpColumn)
            text += "\n" + std::string(helpColumn, ' ');
        else
            text += std::string(helpColumn - left.size(), ' ');
        text += wrap(help, helpColumn, helpColumn);
    };
    for (const Option& option : options_) {
        // Six spaces align long-only options with those shown as "-x, ".
        std::string left = option.shortName ? std::string("  -") + option.shortName + ", " : std::string(6, ' ');
        left += "--" + option.longName;
        if (!option.valueName.empty())
            left += " " + option.valueName;
        entry(left, option.help);
    }
    // --help and --version are not in options_; parse() handles them itself, so they are listed
    // last here.
    entry("  -h, --help", "show this help and exit");
    entry("      --version", "show the version and exit");
    if (!epilogue_.empty())
        text += "\n" + epilogue_;
    return text;
}

std::optional<int> CommandLine::handle(int argc, char** argv, std::FILE* out, std::FILE* errors)
{
    switch (parse(argc, argv)) {
    case CommandLineOutcome::run:
        return std::nullopt;
    case CommandLineOutcome::help:
        std::fputs(usage().c_str(), out);
        // A failed flush of the output, such as a write error, turns success into exitFailure.
        return std::fflush(out) == 0 ? exitSuccess : exitFailure;
    case CommandLineOutcome::version:
        std::fprintf(out, "%s\n", versionLine(tool_.c_str()).c_str());
        return std::fflush(out) == 0 ? exitSuccess : exitFailure;
    case CommandLineOutcome::document:
        std::fputs(document_.c_str(), out);
        return std::fflush(out) == 0 ? exitSuccess : exitFailure;
    case CommandLineOutcome::usageError:
        break;
    }
    return usageError(error_, errors);
}

int CommandLine::usageError(const std::string& message, std::FILE* errors) const
{
    // The message passes through printable() before it is written, and the same tool name opens
    // the line and appears in the hint.
    std::fprintf(errors, "%s: %s (see '%s --help')\n", tool_.c_str(), printable(message).c_str(), tool_.c_str());
    return exitUsage;
}

std::optional<long> parseWholeNumber(std::string_view text, long low, long high)
{
    const std::string value(text);
    // The character filter rejects leading spaces and '+', which strtol would otherwise accept;
    // "1-2" passes the filter but leaves end short of the text, so it is refused.
    if (value.empty() || value.find_first_not_of("-0123456789") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value.c_str(), &end, 10);
    // errno catches values beyond long's range before the bounds are compared.
    if (end != value.c_str() + value.size() || errno != 0 || number < low || number > high)
        return std::nullopt;
    return number;
}

std::optional<double> parseDecimal(std::string_view text)
{
    const std::string value(text);
    // Letters other than e and E are refused, so "inf", "nan" and hexadecimal forms never reach
    // strtod.
    if (value.empty() || value.find_first_not_of("+-.0123456789eE") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(value.c_str(), &end);
    // An overflow such as "1e999" sets errno; isfinite also refuses any infinity that gets
    // through.
    if (end != value.c_str() + value.size() || errno != 0 || !std::isfinite(number))
        return std::nullopt;
    return number;
}

}  // namespace qz5m::tools

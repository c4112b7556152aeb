// The manual page and the bash completion made from a command line's table:
// every option with its value, the kinds of value completed as they should
// be, text that roff would misread kept as text, and the hidden options that
// ask for them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "tool_documents.h"
#include "tool_files.h"

namespace qz5m::tools {
namespace {

using testing::canComplete;
using testing::canLayOutManuals;
using testing::completionsFor;
using testing::layOutManual;
using testing::ScratchDirectory;

// A tool with every kind of value: a flag, any file, a word of a set, a
// directory, a two-word option; a source operand and then any number of
// songs.
struct Options {
    bool quiet = false;
    std::optional<std::string> output;
    std::optional<std::string> mode;
    std::optional<std::string> folder;
    // Set from the required SOURCE operand.
    std::optional<std::string> source;
    // Every operand after SOURCE, in the order typed.
    std::vector<std::string> songs;
};

// The second synopsis line becomes its own ".B tool" line after a .br in the manual, and the
// description's blank line starts a new paragraph there while its single newline is folded into a
// space.
CommandLine lineFor(Options& o)
{
    CommandLine line("tool", "[OPTIONS] SOURCE [SONG ...]\n       tool --mode MODE SOURCE",
                     "Does a thing to a source\nand its songs.\n\nA second paragraph.\n");
    // Each takes() applies to the option or operand named just before it: completion offers only
    // song files for SOURCE, xm or song files for SONG, words of the set for --mode, directories
    // for --folder and any file for --output. The help of --mode holds a backslash and a hyphen
    // that roff would otherwise read as an escape and a dash; the epilogue starts with a dot,
    // which roff would read as a request.
    line.flag("quiet", 'q', "say less", o.quiet)
        .text("output", 'o', "FILE", "a file name", "write to FILE ('-' for standard output)", o.output)
        .takes(anyFile())
        .text("mode", 0, "MODE", "a mode", "how, as in C:\\fast; ranges 1-3", o.mode)
        .takes(oneOf({"fast", "slow"}))
        .text("folder", 0, "DIR", "a directory", "where", o.folder)
        .takes(directory())
        .values("range", "A B", 2, "two numbers", "from A to B",
                [](std::span<const std::string_view>) { return std::string(); })
        .operand("SOURCE", "source name", o.source, true)
        .takes(filesEnding({"song"}))
        .operands("SONG", "song name", o.songs)
        .takes(filesEnding({"xm", "song"}))
        .epilogue(".Starts with a dot and holds a 'quote'.")
        .exitStatus("the input cannot be read", "q ends it with 0.")
        .summary("do a thing")
        .example("tool -q a.song", "does it quietly");
    return line;
}

std::string manualOf()
{
    // A fresh Options for each page, since the table is built from one; its values are never read
    // here.
    Options o;
    return lineFor(o).manualPage();
}

std::string completionOf()
{
    Options o;
    return lineFor(o).bashCompletion();
}

// Besides the four options of the table, the page lists -h/--help and --version, which the table
// never declares. Each entry follows a .TP, with names in bold, hyphens written as \- and the
// value in italics.
TEST(CommandLineManual, NamesEveryOptionWithItsValueUnderItsTag)
{
    const std::string page = manualOf();
    for (const char* tag : {"\\fB\\-q\\fR, \\fB\\-\\-quiet\\fR\nsay less\n",
                            "\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIFILE\\fR\n",
                            "\\fB\\-\\-mode\\fR \\fIMODE\\fR\n", "\\fB\\-\\-folder\\fR \\fIDIR\\fR\n",
                            "\\fB\\-\\-range\\fR \\fIA B\\fR\n", "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n",
                            "\\fB\\-\\-version\\fR\n"})
        EXPECT_NE(page.find(".TP\n" + std::string(tag)), std::string::npos) << tag << "\n" << page;
    // A fixed set is named; text roff would take for escapes stays text.
    EXPECT_NE(page.find("how, as in C:\\efast; ranges 1\\-3 (one of: fast, slow)"), std::string::npos) << page;
}

TEST(CommandLineManual, HasTheSectionsAManualHas)
{
    const std::string page = manualOf();
    // The title is the program's name in capitals. Statuses 0, 2 and 128 + N appear with the 1 the
    // table gives, and the epilogue's leading dot is kept from roff by a \& before it.
    for (const char* part : {".TH TOOL 1 ", ".SH NAME\ntool \\- do a thing\n",
                             ".SH SYNOPSIS\n.B tool\n[OPTIONS] SOURCE [SONG ...]\n.br\n.B tool\n\\-\\-mode MODE SOURCE\n",
                             ".SH DESCRIPTION\n.PP\nDoes a thing to a source and its songs.\n.PP\nA second paragraph.\n",
                             ".SH NOTES\n.PP\n\\&.Starts with a dot", ".SH \"EXIT STATUS\"\n.TP\n.B 0\n",
                             ".TP\n.B 1\nthe input cannot be read\n", ".TP\n.B 2\n", ".TP\n.B 128 + N\n",
                             ".PP\nq ends it with 0.\n", ".SH EXAMPLES\n.TP\n.B tool \\-q a.song\ndoes it quietly\n",
                             ".SH \"SEE ALSO\"\n", ".BR qz5m\\-render (1)"})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    // The exit status is a section of its own, not a note as in --help.
    EXPECT_EQ(page.find("Exit status:"), std::string::npos);
}

// Runs the page through groff and counts anything on its error output as a warning; the shown text
// must then read as written, with the backslash, the hyphen, the leading dot and the quotes
// intact.
TEST(CommandLineManual, GroffLaysItOutWithoutAWarning)
{
    if (!canLayOutManuals())
        GTEST_SKIP() << "groff is not installed";
    ScratchDirectory scratch;
    const std::string page = manualOf();
    // The page is written to a file of section 1's name so groff can lay it out from disk.
    ASSERT_TRUE(testing::writeBytes(scratch.path() / "tool.1", std::vector<uint8_t>(page.begin(), page.end())));
    const testing::ToolRun shown = layOutManual(scratch.path() / "tool.1", scratch.path());
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    for (const char* text : {"--range A B", "C:\\fast; ranges 1-3", ".Starts with a dot and holds a 'quote'.",
                             "tool --mode MODE SOURCE"})
        EXPECT_NE(shown.out.find(text), std::string::npos) << text << "\n" << shown.out;
}

// With ignoresArguments the page has an empty synopsis, a sentence saying there is nothing to
// give, and no options, help or exit status sections; the epilogue's own exit status note stays as
// a note.
TEST(CommandLineManual, AProgramWithoutCommandLineHasNoOptionsToShow)
{
    CommandLine line("prog", "", "Shows a window.\n");
    line.ignoresArguments().summary("show a window").epilogue("Exit status: always 0.");
    const std::string page = line.manualPage();
    EXPECT_NE(page.find(".SH SYNOPSIS\n.B prog\n.SH"), std::string::npos) << page;
    EXPECT_NE(page.find("takes no options and no operands"), std::string::npos);
    for (const char* absent : {".SH OPTIONS", "\\-\\-help", ".SH \"EXIT STATUS\"", ".SH \"COMMAND LINE\""})
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    EXPECT_NE(page.find(".SH NOTES\n.PP\nExit status: always 0.\n"), std::string::npos);
}

// The outcome document means the tool prints document() and does nothing else; with both options
// the text equals what manualPage() and bashCompletion() return directly.
TEST(CommandLineDocuments, TheBuildAsksForThemWithHiddenOptionsAlone)
{
    Options o;
    CommandLine line = lineFor(o);
    const char* manual[] = {manualPageOption};
    ASSERT_EQ(line.parse(manual), CommandLineOutcome::document);
    EXPECT_EQ(line.document(), line.manualPage());
    const char* completion[] = {bashCompletionOption};
    ASSERT_EQ(line.parse(completion), CommandLineOutcome::document);
    EXPECT_EQ(line.document(), line.bashCompletion());
    // Anywhere else they are no options: a user never meets them.
    const char* mixed[] = {manualPageOption, "a.song"};
    // The hidden option is refused as unknown once another argument follows it, and the error
    // shows it is spelled --generate-manual-page; the help, the manual and the completion never
    // name it.
    ASSERT_EQ(line.parse(mixed), CommandLineOutcome::usageError);
    EXPECT_EQ(line.error(), "unknown option '--generate-manual-page'");
    EXPECT_EQ(line.usage().find("generate"), std::string::npos);
    EXPECT_EQ(line.manualPage().find("generate"), std::string::npos);
    EXPECT_EQ(line.bashCompletion().find("generate"), std::string::npos);
}

struct CompletionCase {
    // The command line as typed up to the cursor.
    const char* typed;
    // The words bash should offer, in byte order, so names in capitals come before those in lower
    // case.
    std::vector<std::string> offered;
};

TEST(CommandLineCompletion, OffersWhatEachPlaceTakes)
{
    if (!canComplete())
        GTEST_SKIP() << "bash-completion is not installed";
    ScratchDirectory scratch;
    // C.XM has its ending in capitals and is still offered as a song, so endings are matched
    // without regard to case; notes.txt is offered only where any file is taken.
    for (const char* name : {"a.song", "b.xm", "C.XM", "notes.txt"})
        ASSERT_TRUE(testing::writeBytes(scratch.path() / name, {}));
    // A directory is offered wherever files are, so that the user can complete into it.
    std::filesystem::create_directory(scratch.path() / "folder");
    const std::vector<std::string> everyOption = {"--folder", "--help", "--mode",    "--output", "--quiet",
                                                  "--range",  "--version", "-h",     "-o",       "-q"};
    const std::vector<std::string> sources = {"a.song", "folder"};
    const std::vector<std::string> songs = {"C.XM", "a.song", "b.xm", "folder"};
    // "--range 1 " offers nothing because the second number is still owed; "tool -- -" offers
    // nothing because no option is offered after "--"; "--quiet=" offers nothing because a flag
    // takes no value.
    const CompletionCase cases[] = {
        {"tool -", everyOption},
        {"tool --m", {"--mode"}},
        {"tool --mode ", {"fast", "slow"}},
        {"tool --mode=s", {"slow"}},
        {"tool --folder ", {"folder"}},
        {"tool --folder=", {"folder"}},
        {"tool -o ", {"C.XM", "a.song", "b.xm", "folder", "notes.txt"}},
        {"tool ", sources},
        {"tool a.song ", songs},
        {"tool a.song b.xm ", songs},
        // Options and their values are no operands.
        {"tool -q --mode fast -o x.wav ", sources},
        {"tool --output=x.wav --range 1 2 ", sources},
        {"tool --range 1 ", {}},
        {"tool --range 1 2 a.song ", songs},
        // After "--" every word is an operand, and none is an option.
        {"tool -- ", sources},
        {"tool -- -", {}},
        {"tool -- -q ", songs},
        // A flag takes no value.
        {"tool --quiet=", {}},
    };
    // Made once and run for every case.
    const std::string script = completionOf();
    for (const CompletionCase& c : cases) {
        // Runs the script in the scratch directory with the typed line; an empty result means the
        // script could not be run at all.
        const std::optional<std::vector<std::string>> offered = completionsFor(script, c.typed, scratch.path());
        ASSERT_TRUE(offered) << c.typed << "\n" << script;
        EXPECT_EQ(*offered, c.offered) << "'" << c.typed << "'";
    }
}

}  // namespace
}  // namespace qz5m::tools

// Each tool's manual page and bash completion, as the build installs them,
// against the --help the tool prints from the same table: no option may be
// missing from either, and none may be there that --help does not show.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tool_documents.h"
#include "tool_files.h"
#include "tool_process.h"

namespace qz5m::tools::testing {
namespace {

namespace fs = std::filesystem;

// Pairs the name under which a tool's documents are installed ("NAME.1" under man/man1, "NAME"
// under bash-completion) with the path of the executable that prints them.
struct Tool {
    const char* name;
    const char* path;
};

const Tool allTools[] = {
    {"qz5m-render", QZ5M_RENDER_PATH},
    {"qz5m-play", QZ5M_PLAY_PATH},
    {"songc", QZ5M_SONGC_PATH},
    {"songc-measure", QZ5M_MEASURE_PATH},
};

// Root of the installed documents, with manual pages under man/man1 and man/man3 and completion
// scripts under bash-completion.
const fs::path documents = QZ5M_DOCUMENT_DIR;

// Every spelling of every option in a --help text ("-o", "--output").
std::set<std::string> helpOptions(const std::string& help)
{
    std::set<std::string> options;
    // Only lines that start with exactly two spaces, then either "-X, " or four spaces, then a
    // long option are counted. "  -o, --output FILE" gives "-o" and "--output", and "
    // --version" gives "--version" alone; a short option without a long one is never matched.
    const std::regex entry("^  (?:-([A-Za-z0-9]), |    )--([a-z][a-z0-9-]*)");
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        const std::string line = help.substr(start, end - start);
        std::smatch m;
        if (std::regex_search(line, m, entry)) {
            if (m[1].matched)
                options.insert("-" + m[1].str());
            options.insert("--" + m[2].str());
        }
        start = end == std::string::npos ? help.size() : end + 1;
    }
    return options;
}

// Every spelling in the manual's option tags (".TP" then "\fB\-o\fR, ...").
std::set<std::string> manualOptions(const std::string& page)
{
    std::set<std::string> options;
    // Roff writes a hyphen as "\-", so group 1 is the run of escaped dashes (2 characters for "-",
    // 4 for "--") and group 2 is the name, which may hold further "\-".
    const std::regex spelling("\\\\fB((?:\\\\-)+)([A-Za-z0-9](?:[a-z0-9]|\\\\-)*)\\\\fR");
    std::size_t at = 0;
    while ((at = page.find(".TP\n", at)) != std::string::npos) {
        // Steps past ".TP\n"; the tag is the single line that follows it.
        at += 4;
        const std::string tag = page.substr(at, page.find('\n', at) - at);
        for (std::sregex_iterator m(tag.begin(), tag.end(), spelling), end; m != end; ++m) {
            std::string name = (*m)[2].str();
            // Unescapes hyphens inside the name, so "dump\-xm" becomes "dump-xm".
            for (std::size_t dash; (dash = name.find("\\-")) != std::string::npos;)
                name.replace(dash, 2, "-");
            // A group of length 2 is one escaped dash, a short option; any other length is written
            // with two dashes.
            options.insert(((*m)[1].length() == 2 ? "-" : "--") + name);
        }
    }
    return options;
}

class ToolDocuments : public ::testing::Test {
protected:
    ToolRun run(const Tool& tool, const char* argument)
    {
        // The scratch directory is the working directory, and SDL's dummy driver is set so a tool
        // that touches audio needs no sound card.
        return runTool({tool.path, argument}, scratch_.path().string(), 30000, {"SDL_AUDIODRIVER=dummy"});
    }

    ScratchDirectory scratch_;
};

TEST_F(ToolDocuments, ManualPageNamesEveryOptionOfTheTable)
{
    for (const Tool& tool : allTools) {
        SCOPED_TRACE(tool.name);
        const ToolRun help = run(tool, "--help");
        ASSERT_EQ(help.exitCode, 0);
        const std::set<std::string> options = helpOptions(help.out);
        // Guards the comparison below: if the regex stopped matching the --help layout, both sides
        // could be empty and still equal.
        ASSERT_TRUE(options.contains("--version") && options.size() > 3) << help.out;

        const ToolRun page = run(tool, "--generate-manual-page");
        ASSERT_EQ(page.exitCode, 0) << page.err;
        // Set equality checks both ways: no option is missing from the page and none is there that
        // --help lacks.
        EXPECT_EQ(manualOptions(page.out), options) << page.out;
        // What the build installs is what the tool prints now.
        EXPECT_EQ(readText(documents / "man" / "man1" / (std::string(tool.name) + ".1")), page.out);
    }
}

TEST_F(ToolDocuments, CompletionOffersEveryOptionOfTheTable)
{
    for (const Tool& tool : allTools) {
        SCOPED_TRACE(tool.name);
        const ToolRun help = run(tool, "--help");
        ASSERT_EQ(help.exitCode, 0);
        const std::set<std::string> options = helpOptions(help.out);

        const ToolRun script = run(tool, "--generate-bash-completion");
        ASSERT_EQ(script.exitCode, 0) << script.err;
        const fs::path installed = documents / "bash-completion" / tool.name;
        EXPECT_EQ(readText(installed), script.out);
        // The words it offers for "-", read from the script itself, so that
        // this holds where bash-completion is not installed too.
        const std::regex wordList("compgen -W '([^']*)'");
        std::smatch m;
        // Only the first "compgen -W" list is read, as the words offered for "-".
        ASSERT_TRUE(std::regex_search(script.out, m, wordList)) << script.out;
        std::set<std::string> words;
        const std::string list = m[1].str();
        for (std::size_t start = 0; start < list.size();) {
            // The min turns npos for the last word into the list's end; start then passes the end
            // and the loop stops.
            const std::size_t end = std::min(list.find(' ', start), list.size());
            words.insert(list.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(words, options);

        // Beyond the text check, this runs the installed script in bash for "NAME -" where that is
        // possible.
        if (canComplete()) {
            const auto offered = completionsFor(readText(installed), std::string(tool.name) + " -", scratch_.path());
            ASSERT_TRUE(offered);
            EXPECT_EQ(std::set<std::string>(offered->begin(), offered->end()), options);
        }
    }
}

TEST_F(ToolDocuments, SongsAndFoldersCompleteWhereTheToolsTakeThem)
{
    if (!canComplete())
        GTEST_SKIP() << "bash-completion is not installed";
    // Empty files of four kinds. The cases below show which of them each tool's completion offers,
    // with the directory offered wherever a path is taken, and nothing after "-t " or "--loop 1 ".
    for (const char* name : {"tune.xm", "my.song", "take.wav", "notes.txt"})
        ASSERT_TRUE(writeBytes(scratch_.path() / name, {}));
    fs::create_directory(scratch_.path() / "stems");
    // What a song argument offers: the .song and .xm files and the directory, in sorted order, but
    // not take.wav or notes.txt.
    const std::vector<std::string> songs = {"my.song", "stems", "tune.xm"};
    const struct {
        const char* tool;
        const char* typed;
        std::vector<std::string> offered;
    } cases[] = {
        {"qz5m-render", "qz5m-render ", songs},
        {"qz5m-render", "qz5m-render tune.xm ", songs},
        {"qz5m-render", "qz5m-render --stems ", {"stems"}},
        {"qz5m-render", "qz5m-render --dump-samples=", {"stems"}},
        {"qz5m-render", "qz5m-render --dump-xm ", {"stems", "tune.xm"}},
        {"qz5m-render", "qz5m-render -t ", {}},
        {"qz5m-play", "qz5m-play --loop ", songs},
        {"songc", "songc ", {"my.song", "stems"}},
        {"songc", "songc my.song ", {"stems", "tune.xm"}},
        {"songc-measure", "songc-measure ", {"stems", "take.wav"}},
        {"songc-measure", "songc-measure --loop 1 ", {}},
    };
    for (const auto& c : cases) {
        const std::string script = readText(documents / "bash-completion" / c.tool);
        const auto offered = completionsFor(script, c.typed, scratch_.path());
        ASSERT_TRUE(offered) << c.typed;
        EXPECT_EQ(*offered, c.offered) << "'" << c.typed << "'";
    }
}

TEST_F(ToolDocuments, EveryManualPageLaysOutWithoutAWarning)
{
    if (!canLayOutManuals())
        GTEST_SKIP() << "groff is not installed";
    std::set<std::string> names;
    std::vector<fs::path> pages;
    for (const char* section : {"man1", "man3"})
        for (const auto& entry : fs::directory_iterator(documents / "man" / section))
            if (entry.path().extension() != ".gz") {
                pages.push_back(entry.path());
                names.insert(entry.path().filename().string());
            }
    // The program's, the four tools' and the library's.
    ASSERT_EQ(names, (std::set<std::string>{"libqz5m.3", "qz5m-play.1", "qz5m-render.1", "qz5m.1", "songc-measure.1",
                                            "songc.1"}));
    for (const fs::path& page : pages) {
        SCOPED_TRACE(page.filename().string());
        const ToolRun shown = layOutManual(page, scratch_.path());
        EXPECT_EQ(shown.exitCode, 0);
        // With groff, an empty standard error is what shows that the page laid out without a
        // warning.
        EXPECT_EQ(shown.err, "");
        EXPECT_NE(shown.out.find("SEE ALSO"), std::string::npos);
    }
    const std::string program = layOutManual(documents / "man" / "man1" / "qz5m.1", scratch_.path()).out;
    EXPECT_NE(program.find("takes no options and no operands"), std::string::npos) << program;
    // The library page must name these calls, the error constant and a THREAD SAFETY section.
    for (const char* call : {"qz5m_open_file", "qz5m_render_s16", "qz5m_seek_frame", "QZ5M_ERROR_SONG",
                             "THREAD SAFETY"})
        EXPECT_NE(layOutManual(documents / "man" / "man3" / "libqz5m.3", scratch_.path()).out.find(call),
                  std::string::npos)
            << call;
}

}  // namespace
}  // namespace qz5m::tools::testing

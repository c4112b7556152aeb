// The song lint: each kind of warning on a small source, at the line to
// look at, and silence where the same music is written soundly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/songc/lint.h"
#include "tools/songc/song_parser.h"

namespace qz5m::songc {
namespace {

// Two channels at speed 6; instruments: 1 a held note that falls silent 16
// ticks after its key-off, 2 the same held note fading over 1024 ticks,
// 3 no sample data. The body starts on line 23; "order 0" follows it
// unless it has an order of its own.
constexpr int bodyLine = 23;
std::string lintSource(const std::string& body) {
    std::string order = body.find("order ") == std::string::npos ? "order 0\n" : "";
    return "song \"t\"\nchannels 2\nimage 1\n"
           "instrument 1 \"held\"\n data 0 100\n loop forward 0 100\n volenv 0,64 1,64 sustain 1\n fadeout 4095\nend\n"
           "instrument 2 \"slow\"\n data 0 100\n loop forward 0 100\n volenv 0,64 1,64 sustain 1\n fadeout 64\nend\n"
           "instrument 3 \"empty\"\n data 0 0\nend\n"
           "track one 1\n 0 C-4 01\nend\n"
           "# body\n" +
           body + order;
}

struct LintCase {
    const char* what;
    const char* body;
    std::vector<int> lines;  // of the warnings, counted from the body's first line (0)
    const char* says;        // a piece of the first warning's text
};

TEST(SongcLint, WarnsAtTheLineOfEachFault) {
    const LintCase cases[] = {
        {"a hits line writing over a track's note",
         "track riser 4\n 0 D-4 01 v36 102\n hits xxxx ... .. .. 102\nend\npattern 0 \"p\" 4\n 1 riser\nend\n", {2},
         "overwrites the D-4 written at line 24 (track riser row 0)"},
        {"a placement writing over an earlier one",
         "track a 4\n 0 C-4 01\n 1 off\nend\npattern 0 \"p\" 4\n 1 a a@0\nend\n", {5, 5}, "overwrites the C-4"},
        {"a cell line writing over a placed note", "pattern 0 \"p\" 4\n 1 one@2\n cell 1 2 E-4 01\nend\n", {2},
         "overwrites the C-4"},
        {"a glide that stops on a vibrato row",
         "track a 8\n 0 C-4 01\n 2 E-4 .. .. 301\n 3 ... .. .. 401\nend\npattern 0 \"p\" 8\n 1 a\nend\n", {2},
         "tone portamento to E-4 stops 368 cents short"},
        {"a key-off whose fade-out outlasts the pattern", "track a 4\n 0 C-4 02\n 1 off\nend\npattern 0 \"p\" 4\n 1 a\nend\n",
         {2}, "needs 1024 ticks to fall silent (fadeout 64), but only 18 ticks (3 rows)"},
        {"a note on an instrument without sample data", "track a 1\n 0 C-4 03\nend\npattern 0 \"p\" 1\n 1 a\nend\n", {1},
         "has no sample data"},
        {"a note at volume 0", "track a 1\n 0 C-4 01 v0\nend\npattern 0 \"p\" 1\n 1 a\nend\n", {1}, "its volume is 0"},
        {"a note before any instrument", "track a 1\n 0 C-4\nend\npattern 0 \"p\" 1\n 1 a\nend\n", {1},
         "no instrument has played on this channel yet"},
        {"a note without instrument after a key-off",
         "track a 8\n 0 C-4 01\n 1 off\n 5 E-4\nend\npattern 0 \"p\" 8\n 1 a\nend\n", {3},
         "plays on in the release of the key-off at line 25"},
        {"a note ringing on into the restart's pattern",
         "track h 1\n 0 C-4 01\nend\npattern 0 \"p\" 1\n 2 one\nend\npattern 1 \"q\" 1\n 1 h\nend\norder 1 0\nrestart 1\n",
         {1},
         "channel 1 still sounds at the end of the order list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LintWarning> warnings = lintSong(parseSong(lintSource(c.body)));
        std::vector<int> lines;
        for (const auto& warning : warnings) lines.push_back(warning.line - bodyLine);
        EXPECT_EQ(lines, c.lines);
        if (!warnings.empty()) {
            EXPECT_NE(warnings[0].message.find(c.says), std::string::npos) << warnings[0].message;
        }
    }
}

TEST(SongcLint, PassesTheSameMusicWrittenSoundly) {
    struct SoundCase {
        const char* what;
        const char* body;
    };
    const SoundCase cases[] = {
        {"a cell line editing a copied pattern",
         "pattern 0 \"p\" 4\n 1 one@2\nend\npattern 1 \"q\" 4 like 0\n cell 1 2 E-4 01\nend\norder 0 1\n"},
        {"a glide carried on until it lands",
         "track a 8\n 0 C-4 01\n 2 E-4 .. .. 340\n 3 ... .. .. 300\n 4 off\nend\npattern 0 \"p\" 8\n 1 a\nend\norder 0\n"},
        {"a key-off that fades within the rows left",
         "track a 4\n 0 C-4 01\n 1 off\nend\npattern 0 \"p\" 4\n 1 a\nend\norder 0\n"},
        {"a note after a key-off that restarts with its instrument",
         "track a 8\n 0 C-4 01\n 1 off\n 5 E-4 01\nend\npattern 0 \"p\" 8\n 1 a\nend\norder 0\n"},
        {"a held note the restart's pattern takes up",
         "pattern 0 \"p\" 1\n 1 one\nend\norder 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& warning : lintSong(parseSong(lintSource(c.body)))) {
            ADD_FAILURE() << warning.line << ": " << warning.message;
        }
    }
}

TEST(SongcLint, AFadeOutLastsTheTicksThatTakeItToZero) {
    // A key-off three rows (18 ticks) before the pattern's end, on a held
    // note that only its fade-out silences: 65,536 falls by the fade-out per
    // tick, and a last part of a step is a tick of its own.
    const struct {
        int fadeout;
        const char* says;  // a piece of the warning, or nothing
    } cases[] = {
        {3641, nullptr},  // 17.9995 steps: 18 ticks, just in time
        {3640, "needs 19 ticks to fall silent (fadeout 3640), but only 18 ticks (3 rows)"},  // 18.004 steps
        {100, "needs 656 ticks to fall silent (fadeout 100)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fadeout);
        const std::string source = "song \"t\"\nchannels 1\nimage 1\n"
                                   "instrument 1 \"held\"\n data 0 100\n loop forward 0 100\n"
                                   " volenv 0,64 1,64 sustain 1\n fadeout " +
                                   std::to_string(c.fadeout) +
                                   "\nend\n"
                                   "track a 4\n 0 C-4 01\n 1 off\nend\npattern 0 \"p\" 4\n 1 a\nend\norder 0\n";
        const std::vector<LintWarning> warnings = lintSong(parseSong(source));
        if (!c.says) {
            EXPECT_TRUE(warnings.empty()) << warnings[0].message;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].message.find(c.says), std::string::npos) << warnings[0].message;
    }
}

}  // namespace
}  // namespace qz5m::songc

// The song lint: each kind of warning on a small source, at the line to
// look at, and silence where the same music is written soundly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/songc/lint.h"
#include "tools/songc/song_parser.h"

namespace qz5m::songc {
namespace {

// Two channels at speed 6; instruments: 1 a held note that falls silent 16
// ticks after its key-off, 2 the same held note fading over 1024 ticks,
// 3 no sample data. All three are pitched. The body starts on line 23; "order 0" follows it
// unless it has an order of its own.
constexpr int bodyLine = 23;
std::string lintSource(const std::string& body) {
    // The default order goes after the body, so it never moves body line numbers. A body that
    // writes any "order " line brings its own, such as "order 0 1".
    std::string order = body.find("order ") == std::string::npos ? "order 0\n" : "";
    return "song \"t\"\nchannels 2\nimage 1\n"
           "instrument 1 \"held\"\n data 0 100\n loop forward 0 100\n volenv 0,64 1,64 sustain 1\n fadeout 4095\nend\n"
           "instrument 2 \"slow\"\n data 0 100\n loop forward 0 100\n volenv 0,64 1,64 sustain 1\n fadeout 64\nend\n"
           "instrument 3 \"empty\"\n data 0 0\nend\n"
           "track one 1\n 0 C-4 01\nend\n"
           "# body\n" +
           body + order;
}

// Each entry of lines is one warning, in the order the lint reports them. So {5, 5} means two
// warnings on the same body line.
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
        {"a held note a semitone under a note that starts on another channel",
         "track lo 16\n 0 A-3 01\nend\ntrack hi 16\n 4 A#3 01\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\n", {1},
         "A-3 (pattern 0 row 0 channel 1, track lo row 0 placed at line 30) still sounds when the A#3 at line 27 starts "
         "(pattern 0 row 4 channel 2, track hi row 4 placed at line 31): a semitone apart for 72 ticks"},
        {"a major seventh, an octave up, heard for exactly a beat before a key-off",
         "track lo 16\n 0 A-3 01\n 8 off\nend\ntrack hi 16\n 4 G#5 01\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\n",
         {1}, "a major seventh (and 1 octave) apart for 24 ticks"},
        {"a held note clashing with a later note that lands on its pitch by tone portamento",
         "track lo 16\n 0 E-4 01\nend\ntrack hi 16\n 0 C-4 01\n 2 F-4 .. .. 3FF\nend\n"
         "pattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\n",
         {1}, "still sounds when the F-4 at line 28 starts"},
        {"a pluck still above half its level a beat after a semitone starts",
         "instrument 4 \"pluck\"\n data 0 100\n loop forward 0 100\n volenv 0,64 48,32 96,0\nend\n"
         "track lo 16\n 0 A-3 04\nend\ntrack hi 16\n 2 A#3 01\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\n",
         {6}, "a semitone apart for 36 ticks"},
        {"a riser whose run stops between two semitones",
         "track r 16\n 0 D-4 01 .. 102\n hits .xxxxx ... .. .. 102\nend\npattern 0 \"p\" 16\n 1 r\nend\n", {2},
         "portamento up 3.8 semitones lands 25.0 cents flat of F#4 and is held there 60 ticks (pattern 0 row 5 "
         "channel 1, track r row 5 placed at line 28)"},
        {"a portamento up taking its memory", "track r 16\n 0 C-4 01 .. 101\n 1 ... .. .. 100\nend\npattern 0 \"p\" 16\n 1 r\nend\n",
         {2}, "portamento up 0.6 semitones lands 37.5 cents flat of C#4"},
        {"a fine portamento up taking its memory",
         "track r 16\n 0 C-4 01 .. E12\n 1 ... .. .. E10\nend\npattern 0 \"p\" 16\n 1 r\nend\n", {2},
         "lands 25.0 cents sharp of C-4"},
        {"an extra fine portamento down, held through its release",
         "track r 16\n 0 C-4 01 .. X28\n 1 ... .. .. X28\n 2 ... .. .. X28\n 5 off\nend\npattern 0 \"p\" 16\n 1 r\nend\n",
         {3}, "portamento down 0.4 semitones lands 37.5 cents flat of C-4 and is held there 29 ticks"},
        {"a held note through a pattern that never touches its channel",
         "track h 1\n 0 C-4 01\nend\npattern 0 \"p\" 4\n 1 h\nend\npattern 1 \"q\" 4\nend\norder 0 1\n", {1},
         "C-4 (pattern 0 row 0 channel 1, track h row 0 placed at line 27) still sounds when pattern 1 starts (order 1), "
         "which never touches channel 1"},
        {"an echo's key-off wrapped before the note it was written to end",
         "track e 8\n 0 C-4 01\n 6 off\nend\ntrack late 8\n 5 off\nend\n"
         "pattern 0 \"p\" 8\n 1 e:d4\nend\npattern 1 \"q\" 8\n 1 late\nend\norder 0 1\n",
         {2},
         "the echo's key-off (pattern 0 row 2 channel 1, track e row 6 placed at line 31) is delayed 4 rows past the "
         "span's end and wraps to row 2"},
        {"an echo that wraps a note to before the part it echoes",
         "track a 8\n 0 C-4 01\n 6 E-4 01\nend\npattern 0 \"p\" 8\n 1 a\n 2 a:d4\nend\n", {2},
         "E-4 (pattern 0 row 2 channel 2, track a row 6 placed at line 29) is an echo before the part it echoes: its "
         "4-row delay wraps it to the span's start, but no channel started E-4 4 rows earlier"},
        {"a pluck ringing with its decay into a semitone for two rows",
         "instrument 4 \"pluck\"\n data 0 100\n loop forward 0 100\n volenv 0,64 6,32 60,0\nend\n"
         "track lo 16\n 0 A-3 04\nend\ntrack hi 16\n 2 A#3 01\n 4 off\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\n",
         {6}, "A-3 (pattern 0 row 0 channel 1, track lo row 0 placed at line 36) rings on with its decay when the A#3 at "
              "line 32 starts (pattern 0 row 2 channel 2, track hi row 2 placed at line 37): a semitone apart for 12 "
              "ticks, more than a row"},
        {"a bass note played out, without an envelope, under a major seventh",
         "instrument 4 \"bass\"\n data 0 100000\nend\n"
         "track lo 16\n 0 A-1 04\nend\ntrack hi 16\n 2 G#3 01\n 5 off\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\n",
         {4}, "a major seventh (and 1 octave) apart for 18 ticks, more than a row"},
        {"a note ringing on into the restart's pattern",
         "track h 1\n 0 C-4 01\nend\npattern 0 \"p\" 1\n 2 one\nend\npattern 1 \"q\" 1\n 1 h\nend\norder 1 0\nrestart 1\n",
         {1, 1},
         "still sounds when pattern 0 starts (order 1), which never touches channel 1"},
    };
    // In the semitone case, A-3 is never keyed off and A#3 starts on row 4 of 16, so they overlap
    // for 12 rows × 6 ticks = 72 ticks. Keying the A-3 off at row 8 instead leaves 4 rows, 24
    // ticks: the major-seventh case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LintWarning> warnings = lintSong(parseSong(lintSource(c.body)));
        std::vector<int> lines;
        // A warning on a prelude line would come out negative here, so it still shows up as a
        // mismatch.
        for (const auto& warning : warnings) lines.push_back(warning.line - bodyLine);
        EXPECT_EQ(lines, c.lines);
        // The guard keeps a case where the lint found nothing from indexing an empty vector. The
        // line comparison above has already reported that case.
        if (!warnings.empty()) {
            EXPECT_NE(warnings[0].message.find(c.says), std::string::npos) << warnings[0].message;
        }
    }
}

// Each case repeats the music of a fault case above with the one detail that makes it sound, so
// any warning at all is a failure. For example, a semitone keyed off at row 7 against a start at
// row 4 overlaps for 18 ticks, under the 24 that warn. A pluck keyed off one row after the
// semitone starts overlaps for 6 ticks, not the 12 that warn.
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
        {"a semitone heard together for less than a beat",
         "track lo 16\n 0 A-3 01\n 7 off\nend\ntrack hi 16\n 4 A#3 01\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\n"
         "order 0\n"},
        {"a semitone under a note too quiet to be heard as a pitch",
         "track lo 16\n 0 A-3 01 v3\nend\ntrack hi 16\n 4 A#3 01\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\norder 0\n"},
        {"a semitone against a drum",
         "instrument 4 \"drum\"\n data 0 100\n loop forward 0 100\n unpitched\nend\n"
         "track lo 16\n 0 A-3 01\nend\ntrack hi 16\n 4 A#3 04\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\norder 0\n"},
        {"a pluck that has decayed to its tail when a semitone starts",
         "instrument 4 \"pluck\"\n data 0 100\n loop forward 0 100\n volenv 0,64 24,32 30,0\nend\n"
         "track lo 16\n 0 A-3 04\nend\ntrack hi 16\n 4 A#3 01\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\norder 0\n"},
        {"a pluck ringing into a semitone for only a row",
         "instrument 4 \"pluck\"\n data 0 100\n loop forward 0 100\n volenv 0,64 6,32 60,0\nend\n"
         "track lo 16\n 0 A-3 04\nend\ntrack hi 16\n 2 A#3 01\n 3 off\nend\npattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\n"
         "order 0\n"},
        {"a held note that the next pattern takes up with a volume",
         "track h 1\n 0 C-4 01\nend\npattern 0 \"p\" 4\n 1 h\nend\npattern 1 \"q\" 4\n cell 1 0 ... .. v40\nend\n"
         "order 0 1\n"},
        {"an echo that follows the part it echoes, its wrapped key-off taken over by the next pattern's",
         "track e 8\n 0 C-4 01\n 3 E-4 01\n 4 off\nend\npattern 0 \"p\" 8\n 1 e\nend\n"
         "pattern 1 \"q\" 8\n 1 e\n 2 e:d5\nend\norder 0 1 1\nrestart 1\n"},
        {"a whole tone and a semitone on one channel",
         "track lo 16\n 0 A-3 01\n 8 A#3\nend\ntrack hi 16\n 4 B-3 01\n 8 C-4\nend\n"
         "pattern 0 \"p\" 16\n 1 lo\n 2 hi\nend\norder 0\n"},
        {"a riser whose run ends on a semitone",
         "track r 16\n 0 D-4 01 .. 102\n hits .xxxxxxx ... .. .. 102\nend\npattern 0 \"p\" 16\n 1 r\nend\norder 0\n"},
        {"a slide off the semitones that a new note cuts short within the beat",
         "track r 16\n 0 D-4 01 .. 202\n 1 ... .. .. 202\n 5 E-4 01\nend\npattern 0 \"p\" 16\n 1 r\nend\norder 0\n"},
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

// This source has one channel and its own prelude, so only the warning's text is checked, not its
// line. 65536 / 3641 is 17.9995 steps, rounded up to 18 ticks, which fits the 18 left. 65536 /
// 3640 is 18.004, which rounds up to 19, and 65536 / 100 is 655.36, which rounds up to 656.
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
            // The streamed message is only evaluated when the expectation fails, that is, when
            // warnings is not empty, so the index is in range.
            EXPECT_TRUE(warnings.empty()) << warnings[0].message;
            continue;
        }
        // ASSERT stops the case here, so warnings[0] below is only read when exactly one warning
        // exists.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].message.find(c.says), std::string::npos) << warnings[0].message;
    }
}

// The song's third draft, as a listener heard it: the G5 an echo left
// hanging for 24 s through the outro, the solo's pre-echo, the stab ringing
// into the next chord and the bass's last sixteenth under the downbeat.
TEST(SongcLint, FindsWhatAListenerHeardInTheThirdDraft) {
    // If the draft cannot be read, the stream is empty and every expected warning below is
    // reported as not found.
    std::ifstream file(QZ5M_THIRD_DRAFT, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<LintWarning> warnings = lintSong(parseSong(text.str()));
    const char* heard[] = {
        "G-5 (pattern 21 row 54 channel 19, track leadA3 row 48 placed at line 1325) still sounds when pattern 22 "
        "starts (order 24), which never touches channel 19",
        "the echo's key-off (pattern 21 row 2 channel 19, track leadA3 row 60 placed at line 1325) is delayed 6 rows "
        "past the span's end and wraps to row 2",
        "F#5 (pattern 18 row 0 channel 19, track leadS1 row 58 placed at line 1241) is an echo before the part it echoes",
        "A-5 (pattern 18 row 2 channel 19, track leadS1 row 60 placed at line 1241) is an echo before the part it echoes",
        "G-4 (pattern 16 row 13 channel 20, track stab row 13 placed at line 1185) rings on with its decay when the F#4",
        "A#1 (pattern 4 row 30 channel 9, track bass row 14 placed at line 965) rings on with its decay when the A-3",
    };
    // Each expected piece may match any warning, in any order. The lint may report more warnings
    // than these, and the test still passes.
    for (const char* fault : heard) {
        bool found = false;
        for (const auto& warning : warnings) found = found || warning.message.find(fault) != std::string::npos;
        EXPECT_TRUE(found) << fault;
    }
}

}  // namespace
}  // namespace qz5m::songc

// songc --lint on the command line: one "FILE:LINE: warning: ..." line per
// fault and exit status 1, nothing and status 0 on the shipped song.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome runSongc(const std::string& arguments) {
    Outcome run;
    FILE* pipe = popen((std::string(QZ5M_SONGC) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(SongcLintCommand, PrintsEachWarningAtItsLineAndFails) {
    std::string path = ::testing::TempDir() + "songc_lint_riser.song";
    {
        std::ofstream source(path);
        // A layout that compiles: instrument 1's data at 2000, 2's right after its headers.
        source << "song \"t\"\nchannels 2\nimage 2313\norder 0\n"
                  "instrument 1 \"a\"\n data 2000 10\nend\ninstrument 2 \"b\"\n data 2303 5\n loop forward 1 3\nend\n"
                  "track riser 4\n 0 D-4 01 v36 102\n hits xxxx ... .. .. 102\nend\n"
                  "pattern 0 \"p\" 4\n 1 riser\nend\n";
    }
    Outcome run = runSongc("--lint " + path);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.rfind(path + ":14: warning: overwrites the D-4 written at line 13", 0), 0u) << run.output;
    std::remove(path.c_str());
}

TEST(SongcLintCommand, PassesTheShippedSong) {
    Outcome run = runSongc(std::string("--lint ") + QZ5M_SONG_SOURCE);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

}  // namespace

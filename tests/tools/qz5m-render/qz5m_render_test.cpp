// qz5m-render as a user runs it: exit codes, messages, and the files that
// --dump-samples writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dump_samples.h"
#include "synth/program_table.h"
#include "synth/sample_render.h"
#include "render_test_support.h"

namespace qz5m::render {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(work_.empty()); }

    // Runs the built tool with these arguments (already shell-quoted).
    ToolRun run(const std::string& arguments)
    {
        const fs::path out = work_ / "stdout", err = work_ / "stderr";
        const std::string command = std::string("'") + QZ5M_RENDER_PATH + "' " + arguments + " >'" + out.string() +
                                    "' 2>'" + err.string() + "' </dev/null";
        const int status = std::system(command.c_str());
        return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    testing::ScratchDirectory scratch_;
    const fs::path work_ = scratch_.path();
};

TEST_F(RenderTool, HelpGoesToStdoutAndSucceeds)
{
    const ToolRun r = run("--help");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--dump-samples DIR"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST_F(RenderTool, UsageErrorsExitWithTwoAndOneLineOnStderr)
{
    for (const char* arguments : {"--frobnicate", "", "--dump-samples", "--dump-samples a b"}) {
        const ToolRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments;
        EXPECT_EQ(r.out, "") << arguments;
        ASSERT_EQ(lines(r.err).size(), 1u) << arguments << ": " << r.err;
        EXPECT_EQ(r.err.rfind("qz5m-render: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
    EXPECT_EQ(run("--frobnicate").err, "qz5m-render: unknown option '--frobnicate' (see 'qz5m-render --help')\n");
}

TEST_F(RenderTool, UnusableDirectoryExitsWithOneAndSaysWhy)
{
    std::ofstream(work_ / "plain-file") << "x";
    const struct {
        std::string directory;
        std::string message;
    } cases[] = {
        {(work_ / "plain-file").string(), "qz5m-render: '" + (work_ / "plain-file").string() + "' is not a directory\n"},
        {(work_ / "plain-file" / "below").string(), "qz5m-render: cannot create directory '" +
                                                       (work_ / "plain-file" / "below").string() + "': Not a directory\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run("--dump-samples '" + c.directory + "'");
        EXPECT_EQ(r.exitCode, 1) << c.directory;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(RenderTool, DumpSamplesWritesFifteenMonoFilesOfTheStartUpValues)
{
    const fs::path directory = work_ / "made" / "for-the-dump";  // created as needed
    const ToolRun r = run("--dump-samples '" + directory.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> report = lines(r.out);
    ASSERT_EQ(report.size(), std::size_t(synth::bakedProgramCount)) << r.out;

    // The same programs in the same order from a fresh random sequence, as
    // the engine runs them at start-up.
    std::srand(1);
    for (int k = 0; k < synth::bakedProgramCount; ++k) {
        const int instrument = synth::bakedInstrumentTable[k];
        const synth::HeapArray<int16_t> pcm = synth::renderProgramPcm(synth::synthProgramTable[k]);
        const std::vector<int16_t> expected(pcm.begin(), pcm.end());
        const fs::path file = directory / instrumentFileName(instrument);
        const testing::WavFile wav = testing::readWavFile(file.string());
        EXPECT_EQ(wav.riff, "RIFF") << file;
        EXPECT_EQ(wav.formatTag, 1) << file;
        EXPECT_EQ(wav.channels, 1) << file;
        EXPECT_EQ(wav.sampleRate, 44100u) << file;
        EXPECT_EQ(wav.bitsPerSample, 16) << file;
        EXPECT_EQ(wav.dataSize, 2 * expected.size()) << file;
        EXPECT_EQ(wav.samples, expected) << file;

        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "instrument %02d  samples %6zu", instrument, expected.size());
        EXPECT_EQ(report[k].rfind(prefix, 0), 0u) << report[k];
    }
    EXPECT_TRUE(fs::exists(directory / "instrument_01.wav"));
    EXPECT_TRUE(fs::exists(directory / "instrument_16.wav"));
    EXPECT_FALSE(fs::exists(directory / "instrument_10.wav"));
}

}  // namespace
}  // namespace qz5m::render

// qz5m-render's command line: what the user asked for, or why the request
// cannot be understood.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "channel_list.h"
#include "tool_text.h"

namespace qz5m::render {

using tools::exitFailure;
using tools::exitSuccess;
using tools::exitUsage;

inline constexpr const char* toolName = "qz5m-render";

// What a WAV file can hold at 44,100 Hz stereo 16-bit is a little over six
// hours; --seconds stays within that.
inline constexpr double maxSeconds = 6 * 3600.0;
inline constexpr int maxThreads = 64;

// "-" as the output: the WAV goes to standard output.
inline constexpr const char* standardOutput = "-";

struct RenderOptions {
    bool help = false;
    bool version = false;
    bool info = false;
    bool quiet = false;
    bool force = false;                   // replace existing files of another kind
    std::vector<std::string> songPaths;   // none: the built-in song
    std::optional<std::string> outputPath;
    std::optional<double> seconds;        // none: one pass of the song
    std::optional<std::string> dumpSamplesDirectory;
    std::optional<std::string> dumpXmPath;
    std::optional<std::string> stemsDirectory;
    bool mixReport = false;
    std::optional<std::string> sections;  // --sections as given, checked by the parse
    double minimumShare = 0.40;            // --min-share, as a fraction
    std::vector<std::string> references;   // --reference, each as given
    tools::ChannelSelection channels;
    int threads = 0;                      // 0: one per processor core

    // --info, --dump-samples, --dump-xm, --stems and --mix-report do their
    // work instead of a rendering, unless an output is named as well.
    bool renders() const
    {
        return outputPath || !(info || dumpSamplesDirectory || dumpXmPath || stemsDirectory || mixReport);
    }
    // Whether the work needs a song loaded.
    bool needsSong() const { return renders() || info || dumpXmPath || stemsDirectory || mixReport; }
};

struct ParsedOptions {
    RenderOptions options;
    std::string error;  // empty when the command line was understood
    std::string document;  // the manual page or completion the build asked for

    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name, the way every tool does
// (command_line.h). --help wins over everything else, then --version.
ParsedOptions parseOptions(std::span<const char* const> arguments);

// The text that --help prints.
std::string usageText();

}  // namespace qz5m::render

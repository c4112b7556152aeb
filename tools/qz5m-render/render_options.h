// qz5m-render's command line: what the user asked for, or why the request
// cannot be understood.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace qz5m::render {

// Exit codes, as Unix tools use them.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;  // reading or writing failed
inline constexpr int exitUsage = 2;    // the command line is wrong

inline constexpr const char* toolName = "qz5m-render";

struct RenderOptions {
    bool help = false;
    std::optional<std::string> dumpSamplesDirectory;
};

struct ParsedOptions {
    RenderOptions options;
    std::string error;  // empty when the command line was understood

    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Options may be given as
// "--name VALUE" or "--name=VALUE"; "--help" wins over everything else.
ParsedOptions parseOptions(std::span<const char* const> arguments);

// The text that --help prints.
std::string usageText();

}  // namespace qz5m::render

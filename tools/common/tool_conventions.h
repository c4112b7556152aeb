// What every tool does the same way: exit codes, the version line, and the
// paragraphs of --help that describe those shared conventions.
#pragma once

#include <string>

namespace qz5m::tools {

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;  // an input cannot be used, or an output cannot be written
inline constexpr int exitUsage = 2;    // the command line is wrong
// Ended by a signal: 128 + its number, as shells report it (130 after Ctrl-C).
inline constexpr int exitSignalBase = 128;
inline constexpr int exitInterrupted = exitSignalBase + 2;

// "NAME (QZ5M) VERSION", for --version.
std::string versionLine(const char* toolName);

// --help's paragraph on how a tool writes its outputs; kind is what it
// writes ("a WAV file"), replacing what else it keeps unless forced ("an XM
// file of another song").
std::string outputConventionsHelp(const std::string& kind, const std::string& replacing = {});

// --help's paragraph on the exit status; extra names the tool's own reasons
// for status 1 ("the song cannot be read or used").
std::string exitStatusHelp(const std::string& failures);

// For the manual pages: how every tool reads its command line, and what it
// says on standard error.
std::string commandLineConventionsHelp();
std::string diagnosticsHelp(const std::string& toolName);

}  // namespace qz5m::tools

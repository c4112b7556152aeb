/*
 * Builds the fixed text of --version and the shared paragraphs of --help and the manual pages,
 * each by joining literal prose with the caller's words. Nothing is kept between calls, so every
 * call returns a new string.
 */
#include "tool_conventions.h"

namespace qz5m::tools {

// The build must define QZ5M_VERSION as something std::string's operator+ accepts, such as a
// string literal.
std::string versionLine(const char* toolName) { return std::string(toolName) + " (QZ5M) " + QZ5M_VERSION; }

std::string outputConventionsHelp(const std::string& kind, const std::string& replacing)
{
    // An empty replacing drops its clause. kind "a WAV file" with no replacing gives "...not a WAV
    // file, or that is read-only...", and with "an XM file of another song" gives "...not a WAV
    // file, an XM file of another song, or that is read-only...".
    return "Outputs: '-' is standard output. A file is written under a temporary name beside it and renamed "
           "into place when complete, so a failure or a signal never leaves a partial file; a device or a named "
           "pipe is written directly, and a symbolic link keeps pointing at its file, which is replaced. No "
           "output is ever written over an input, and an existing file that is not " +
           kind + ", " + (replacing.empty() ? "" : replacing + ", ") + "or that is read-only is replaced only with --force.";
}

std::string exitStatusHelp(const std::string& failures)
{
    // failures is spliced between "1 when" and ", 2 on", so it must read as a clause with no
    // closing period.
    return "Exit status: 0 on success, 1 when " + failures +
           ", 2 on a usage error, 128 + N when signal N ends it (130 after Ctrl-C).";
}

std::string commandLineConventionsHelp()
{
    return "Long options take their value as --name VALUE or --name=VALUE, short ones as -o VALUE or -oVALUE, "
           "and short ones bundle as with getopt (-qt1 is -q -t 1). Options and operands may come in any order; "
           "-- ends the options, and - alone is an operand (standard input or output, where the tool says so). "
           "--help wins over everything else, then --version.";
}

std::string diagnosticsHelp(const std::string& toolName)
{
    // The tool's name is put inside quotes so that the help shows the exact prefix its warnings
    // start with.
    return "Errors are one line on standard error, naming the file as given and the reason; text quoted from an "
           "input shows every control byte as ?, so that no message can move the cursor or retitle the terminal. "
           "What would surprise a user is said in a line starting '" +
           toolName +
           ": warning:' and the work goes on. Progress and status lines go to a terminal only, fit its width, and "
           "are ended with a newline however the tool ends.";
}

}  // namespace qz5m::tools

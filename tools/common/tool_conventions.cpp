#include "tool_conventions.h"

namespace qz5m::tools {

std::string versionLine(const char* toolName) { return std::string(toolName) + " (QZ5M) " + QZ5M_VERSION; }

std::string outputConventionsHelp(const std::string& kind, const std::string& replacing)
{
    return "Outputs: '-' is standard output. A file is written under a temporary name beside it and renamed "
           "into place when complete, so a failure or a signal never leaves a partial file; a device or a named "
           "pipe is written directly, and a symbolic link keeps pointing at its file, which is replaced. No "
           "output is ever written over an input, and an existing file that is not " +
           kind + ", " + (replacing.empty() ? "" : replacing + ", ") + "or that is read-only is replaced only with --force.";
}

std::string exitStatusHelp(const std::string& failures)
{
    return "Exit status: 0 on success, 1 when " + failures +
           ", 2 on a usage error, 128 + N when signal N ends it (130 after Ctrl-C).";
}

}  // namespace qz5m::tools

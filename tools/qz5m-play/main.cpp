// qz5m-play: a song through the system's audio device, as the engine plays it.
#include <cstdio>
#include <span>

#include "play_options.h"
#include "play_run.h"
#include "terminal.h"
#include "termination.h"
#include "tool_text.h"

int main(int argc, char** argv)
{
    using namespace qz5m::play;
    // A signal stops playing, restores the terminal and ends the status
    // line before the tool ends (with 128 + its number).
    qz5m::tools::handleTerminationSignals(qz5m::tools::OnTermination::remember);
    const ParsedPlayOptions parsed =
        parsePlayOptions(std::span<const char* const>(argv + 1, argc > 1 ? std::size_t(argc - 1) : 0));
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s (see '%s --help')\n", toolName, qz5m::tools::printable(parsed.error).c_str(),
                     toolName);
        return qz5m::tools::exitUsage;
    }
    if (!parsed.document.empty()) {
        std::fputs(parsed.document.c_str(), stdout);
        return std::fflush(stdout) == 0 ? qz5m::tools::exitSuccess : qz5m::tools::exitFailure;
    }
    return runPlay(parsed.options, stdout, stderr);
}

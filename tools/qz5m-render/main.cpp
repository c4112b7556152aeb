// qz5m-render: songs rendered offline exactly as the QZ5M engine plays them.
#include <cstdio>
#include <span>

#include "render_options.h"
#include "render_run.h"
#include "terminal.h"
#include "termination.h"

int main(int argc, char** argv)
{
    using namespace qz5m::render;
    // A signal removes the file being written and ends the tool at once.
    qz5m::tools::handleTerminationSignals(qz5m::tools::OnTermination::exitNow);
    const ParsedOptions parsed =
        parseOptions(std::span<const char* const>(argv + 1, argc > 1 ? std::size_t(argc - 1) : 0));
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s (see '%s --help')\n", toolName, qz5m::tools::printable(parsed.error).c_str(),
                     toolName);
        return exitUsage;
    }
    if (!parsed.document.empty()) {
        std::fputs(parsed.document.c_str(), stdout);
        return std::fflush(stdout) == 0 ? qz5m::tools::exitSuccess : qz5m::tools::exitFailure;
    }
    return runRender(parsed.options, stdout, stderr);
}

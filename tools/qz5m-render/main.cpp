// qz5m-render: offline renderings of what the QZ5M engine synthesizes.
#include <cstdio>
#include <iostream>
#include <span>

#include "dump_samples.h"
#include "render_options.h"

int main(int argc, char** argv)
{
    using namespace qz5m::render;
    const ParsedOptions parsed =
        parseOptions(std::span<const char* const>(argv + 1, argc > 1 ? std::size_t(argc - 1) : 0));
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s (see '%s --help')\n", toolName, parsed.error.c_str(), toolName);
        return exitUsage;
    }
    if (parsed.options.help) {
        std::fputs(usageText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? exitSuccess : exitFailure;
    }
    return dumpSamples(*parsed.options.dumpSamplesDirectory, std::cout, std::cerr);
}

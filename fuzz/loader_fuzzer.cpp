// Arbitrary bytes through the stream contract into the loader. A song that
// loads must meet every Module invariant, then play a few hundred ticks
// through the sequencer and the mixer, and is released again; a sanitizer
// report, a leak, a stream left open, a broken invariant or a mixed value
// that is not a number is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/play_song.h"
#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qz5m;
    test::installMemoryStream(data, size);
    if (song::Module* module = song::loadModule("")) {
        const std::string fault = test::moduleInvariantFault(*module);
        if (!fault.empty()) {
            std::fprintf(stderr, "loaded module breaks an invariant: %s\n", fault.c_str());
            std::abort();
        }
        const std::string playFault = fuzz::playSong(*module);
        if (!playFault.empty()) {
            std::fprintf(stderr, "the song does not play: %s\n", playFault.c_str());
            std::abort();
        }
        song::freeModule(module);
    }
    if (test::openMemoryStreams() != 0) {
        std::fprintf(stderr, "the loader left its stream open\n");
        std::abort();
    }
    return 0;
}

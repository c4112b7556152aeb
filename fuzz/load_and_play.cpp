/*
 * Hands the fuzz image to the loader through a memory stream. A loaded module is then held to the
 * test suite's invariant check and to playSong before it is freed; a refused image (null module)
 * skips both. Each breach goes through finding, which prints one line and aborts.
 */
#include "fuzz/load_and_play.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/play_song.h"
#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"

namespace qz5m::fuzz {

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

void loadAndPlay(const uint8_t* image, size_t size)
{
    test::installMemoryStream(image, size);
    if (song::Module* module = song::loadModule("")) {
        const std::string fault = test::moduleInvariantFault(*module);
        if (!fault.empty())
            finding("loaded module breaks an invariant: ", fault);
        const std::string playFault = playSong(*module);
        if (!playFault.empty())
            finding("the song does not play: ", playFault);
        song::freeModule(module);
    }
    // This check runs whether or not the load succeeded.
    if (test::openMemoryStreams() != 0)
        finding("the loader left its stream open", "");
}

}  // namespace qz5m::fuzz

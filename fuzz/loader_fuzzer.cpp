// Arbitrary bytes through the stream contract into the loader. A song that
// loads must meet every Module invariant, then play a few hundred ticks
// through the sequencer and the mixer, and is released again; a sanitizer
// report, a leak, a stream left open, a broken invariant or a mixed value
// that is not a number is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/load_and_play.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qz5m::fuzz::loadAndPlay(data, size);
    return 0;
}

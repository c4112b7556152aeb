// What every fuzz target asks of a song image: the loader refuses it cleanly
// or builds a module that meets every invariant, plays a few hundred ticks
// without a fault and is released; no stream stays open. A breach aborts
// with one line on stderr, so that the fuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz5m::fuzz {

void loadAndPlay(const uint8_t* image, size_t size);

}  // namespace qz5m::fuzz

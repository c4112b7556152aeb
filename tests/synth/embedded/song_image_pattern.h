// The bytes of the stand-in song images: a pattern, so that a byte the bake
// must not touch shows whether it was touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz5m::synth::testing {

inline uint8_t songImagePattern(std::size_t index) { return static_cast<uint8_t>(index * 131 + 7); }

}  // namespace qz5m::synth::testing

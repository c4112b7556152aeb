// A set of small songs that together touch every part of the layout: the
// fuzzer's seed corpus, and a round-trip test that keeps them loadable.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/xm_builder.h"

namespace qz5m::test {

// Named songs; every one loads without a clamp, so loading its xm() gives
// its module().
std::vector<std::pair<std::string, XmBuilder>> seedSongs();

// Named files the loader mends or refuses, which no builder describes as
// loaded: songs cut short at each place (sample data, sample headers,
// instrument header, pattern data, the older layout's sample data), and one
// with Vorbis-compressed sample data.
std::vector<std::pair<std::string, std::vector<uint8_t>>> repairSeeds();

}  // namespace qz5m::test

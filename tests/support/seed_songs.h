// A set of small songs that together touch every part of the layout: the
// fuzzer's seed corpus, and a round-trip test that keeps them loadable.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/xm_builder.h"

namespace qz5m::test {

// Named songs; every one loads without a clamp, so loading its xm() gives
// its module().
std::vector<std::pair<std::string, XmBuilder>> seedSongs();

}  // namespace qz5m::test

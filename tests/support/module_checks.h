// Checks on Module records for tests and fuzzing; each returns a one-line
// description of the first problem found, or an empty string.
#pragma once

#include <string>

#include "module/song.h"

namespace qz5m::test {

// What every loaded Module guarantees: the record invariants, the loader's
// limits, and sample data of length + 8 frames that is zero after the
// decoded frames except for the guard frame. Reads every cell and frame, so
// under a sanitizer a short array is caught too.
std::string moduleInvariantFault(const song::Module& module);

// The first difference in song data (every field the loader writes except
// tickCallback, every cell, envelope point and sample frame including the 8
// extra ones) between two Modules.
std::string moduleDifference(const song::Module& a, const song::Module& b);

}  // namespace qz5m::test

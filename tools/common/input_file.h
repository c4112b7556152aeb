// The one way a tool reads an input whole: a file, a pipe or a device, with
// a message that names it as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz5m::tools {

// Reads everything the input holds into bytes, or at most largest + 1 bytes
// (so that the caller can tell it is larger); false with a message when it
// cannot be opened or read.
bool readWholeInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                    std::size_t largest = SIZE_MAX - 1);

}  // namespace qz5m::tools

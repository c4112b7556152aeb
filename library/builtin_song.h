// The built-in song's image as compiled from its source, before the bake:
// the library carries it read-only and bakes a copy of it per player.
#pragma once

#include <cstdint>
#include <span>

namespace qz5m::library {

std::span<const uint8_t> builtinSongImage();

}  // namespace qz5m::library

// Resources carried inside the program's own executable.
#pragma once

#include <cstdint>

namespace qz5m::platform {

struct ResourceBytes {
    uint8_t* base;  // writable in place; null when the resource is missing
    int32_t size;   // 0 when missing
};

// Looks up the resource of this type name and integer identifier.
ResourceBytes findResource(const char* type, int identifier);

}  // namespace qz5m::platform

// The resource stream: reads the song image held in the program's own
// "music" resource (identifier 150) in place.
#pragma once

#include <cstdint>

namespace qz5m::song {

inline constexpr const char* musicResourceType = "music";
inline constexpr int musicResourceId = 150;

// 0 <= position <= size; reads go through base only.
struct ResourceStream {
    int32_t size;
    int32_t position;
    uint8_t* base;
};

// The five callbacks, installed in this order by loadMusic.
void* resourceOpen(const char* name);
void resourceClose(void* stream);
int32_t resourceRead(void* destination, int32_t count, void* stream);
void resourceSeek(void* stream, int32_t offset, int32_t origin);
int32_t resourceTell(void* stream);

}  // namespace qz5m::song

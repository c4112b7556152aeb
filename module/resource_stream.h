// The resource stream: reads a song image held in memory in place, such as
// the program's own "music" resource (identifier 150, opened by
// resourceOpen in music_resource.h).
#pragma once

#include <cstdint>

namespace qz5m::song {

inline constexpr const char* musicResourceType = "music";
inline constexpr int musicResourceId = 150;

// 0 <= position <= size; reads go through base only.
struct ResourceStream {
    int32_t size;
    int32_t position;
    const uint8_t* base;
};

// Four of the five callbacks loadMusic installs; the stream is a
// ResourceStream.
void resourceClose(void* stream);
int32_t resourceRead(void* destination, int32_t count, void* stream);
void resourceSeek(void* stream, int32_t offset, int32_t origin);
int32_t resourceTell(void* stream);

}  // namespace qz5m::song

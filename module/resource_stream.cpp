/*
 * Serves the loader's stream callbacks from a ResourceStream: reads copy from base at position and
 * advance it, seeks and tells only move or report position, and close deletes the stream.
 */
#include "module/resource_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "module/stream.h"

namespace qz5m::song {

void resourceClose(void* stream) { delete static_cast<ResourceStream*>(stream); }

int32_t resourceRead(void* destination, int32_t count, void* stream)
{
    auto* s = static_cast<ResourceStream*>(stream);
    const int32_t n = readableBytes(s->size, s->position, count);
    // With nothing readable the call returns 0 without touching destination.
    if (n == 0)
        return 0;
    std::memcpy(destination, s->base + s->position, static_cast<size_t>(n));
    s->position += n;
    return n;
}

void resourceSeek(void* stream, int32_t offset, int32_t origin)
{
    auto* s = static_cast<ResourceStream*>(stream);
    s->position = seekTarget(s->size, s->position, offset, origin);
}

int32_t resourceTell(void* stream) { return static_cast<ResourceStream*>(stream)->position; }

}  // namespace qz5m::song

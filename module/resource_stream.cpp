#include "module/resource_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "module/stream.h"
#include "platform/resource.h"

namespace qz5m::song {

void* resourceOpen(const char*)
{
    auto* stream = new (std::nothrow) ResourceStream{};
    if (!stream)
        return nullptr;  // the only way this open fails
    // A missing resource gives an empty stream: every read delivers nothing
    // and the loader's identification check refuses it.
    const platform::ResourceBytes bytes = platform::findResource(musicResourceType, musicResourceId);
    stream->base = bytes.base;
    stream->size = bytes.base ? std::max(bytes.size, 0) : 0;
    stream->position = 0;
    return stream;
}

void resourceClose(void* stream) { delete static_cast<ResourceStream*>(stream); }

int32_t resourceRead(void* destination, int32_t count, void* stream)
{
    auto* s = static_cast<ResourceStream*>(stream);
    const int32_t n = readableBytes(s->size, s->position, count);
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

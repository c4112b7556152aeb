#include "module/music_resource.h"

#include <algorithm>
#include <new>

#include "module/resource_stream.h"
#include "module/stream.h"
#include "module/xm_loader.h"
#include "platform/resource.h"

namespace qz5m::song {

namespace {

Module* current = nullptr;

}  // namespace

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

Module* loadMusic()
{
    installStreamCallbacks(resourceOpen, resourceClose, resourceRead, resourceSeek, resourceTell);
    current = loadModule("");
    return current;
}

Module* currentModule() { return current; }

}  // namespace qz5m::song

/*
 * Holds one byte image per process and installs it as the loader's stream callbacks: every open
 * copies the image into a new ResourceStream, whose read, seek and tell are the resource stream's
 * own, and every close frees that copy. openStreams counts opens minus closes, so a test can check
 * that the loader closes what it opens.
 */
#include "tests/support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "module/resource_stream.h"
#include "module/stream.h"
#include "module/xm_loader.h"

namespace qz5m::test {

namespace {

std::vector<uint8_t> image;
int openStreams = 0;

}  // namespace

void installMemoryStream(const uint8_t* bytes, size_t size)
{
    image.assign(bytes, bytes + size);
    song::installStreamCallbacks(memoryOpen, memoryClose, song::resourceRead, song::resourceSeek,
                                 song::resourceTell);
}

void installMemoryStream(const std::vector<uint8_t>& bytes) { installMemoryStream(bytes.data(), bytes.size()); }

void* memoryOpen(const char*)
{
    // Sizes above INT32_MAX are cut to it, since the stream size is an int32_t.
    const auto size = static_cast<int32_t>(std::min<size_t>(image.size(), std::numeric_limits<int32_t>::max()));
    // At least one byte is allocated, so an empty image still gets a base that memoryClose can
    // delete[].
    auto* copy = new uint8_t[std::max<int32_t>(size, 1)];
    if (size > 0)
        std::memcpy(copy, image.data(), static_cast<size_t>(size));
    ++openStreams;
    return new song::ResourceStream{size, 0, copy};
}

void memoryClose(void* stream)
{
    auto* s = static_cast<song::ResourceStream*>(stream);
    delete[] s->base;
    delete s;
    --openStreams;
}

int openMemoryStreams() { return openStreams; }

void FreeModule::operator()(song::Module* module) const { song::freeModule(module); }

LoadedModule loadBytes(const std::vector<uint8_t>& bytes)
{
    installMemoryStream(bytes);
    return LoadedModule(song::loadModule(""));
}

}  // namespace qz5m::test

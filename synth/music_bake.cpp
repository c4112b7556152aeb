#include "synth/music_bake.h"

#include <cstring>

#include "module/resource_stream.h"
#include "platform/resource.h"
#include "synth/bake.h"
#include "synth/heap_array.h"

namespace qz5m::synth {

void bakeSongSamples()
{
    // The samples are written into a copy first and copied back whole, so
    // the resource's bytes are only ever touched by one plain copy.
    HeapArray<uint8_t> workCopy = HeapArray<uint8_t>::zeroed(songWorkCopySize);
    if (workCopy.empty()) {
        return;  // nothing can be baked; the song loads with silent instruments
    }
    const platform::ResourceBytes bytes = platform::findResource(song::musicResourceType, song::musicResourceId);
    song::ResourceStream resource{0, 0, bytes.base};
    // A missing resource counts as size 0. One larger than the work copy is
    // not the song these programs were made for: it is left as it is.
    if (bytes.base != nullptr && bytes.size > 0 && bytes.size <= songWorkCopySize) {
        resource.size = bytes.size;
    }
    const auto size = static_cast<std::size_t>(resource.size);
    if (size > 0) {
        std::memcpy(workCopy.data(), resource.base, size);
    }
    bakeSongImage(std::span<uint8_t>(workCopy.data(), size));
    if (size > 0) {
        std::memcpy(bytes.base, workCopy.data(), size);
    }
}

}  // namespace qz5m::synth

// What a web page needs beside the C API: the built-in song baked once and
// handed out as bytes (so that the audio thread loads it without running
// the synthesizer), the pattern cells a tracker view shows, and a count of
// the module's allocations, by which a test sees that rendering makes none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "library/builtin_song.h"
#include "module/song.h"
#include "module/xm_loader.h"
#include "synth/bake.h"

using namespace qz5m;

namespace {

uint32_t allocations = 0;

}  // namespace

extern "C" {

// The linker sends every call of these here (--wrap); the real ones are
// __real_*.
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __real_aligned_alloc(size_t, size_t);
int __real_posix_memalign(void**, size_t, size_t);

void* __wrap_malloc(size_t size)
{
    ++allocations;
    return __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size)
{
    ++allocations;
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* memory, size_t size)
{
    ++allocations;
    return __real_realloc(memory, size);
}

void* __wrap_aligned_alloc(size_t alignment, size_t size)
{
    ++allocations;
    return __real_aligned_alloc(alignment, size);
}

int __wrap_posix_memalign(void** memory, size_t alignment, size_t size)
{
    ++allocations;
    return __real_posix_memalign(memory, alignment, size);
}

// Room for size bytes handed in from outside (a song's bytes), released
// with qz5m_free; null when memory runs out.
void* qz5m_web_alloc(size_t size) { return std::malloc(size > 0 ? size : 1); }

// Allocations made since the module started (wrapping at 2^32).
uint32_t qz5m_web_allocations(void) { return allocations; }

// The built-in song's image after the bake, as qz5m_open_builtin plays it:
// *bytes (release with qz5m_free) holds *size bytes. 0, or 2 when memory
// ran out.
int qz5m_web_builtin_image(uint8_t** bytes, size_t* size)
{
    if (!bytes || !size)
        return 1;
    *bytes = nullptr;
    *size = 0;
    const auto stored = library::builtinSongImage();
    auto* image = static_cast<uint8_t*>(std::malloc(stored.size()));
    if (!image)
        return 2;
    std::memcpy(image, stored.data(), stored.size());
    try {
        synth::bakeSongImage({image, stored.size()});
    } catch (const std::bad_alloc&) {
        std::free(image);
        return 2;
    }
    *bytes = image;
    *size = stored.size();
    return 0;
}

// A song's patterns for showing them, loaded from its bytes as a player
// loads them; null when it is refused or memory runs out.
song::Module* qz5m_web_view_open(const uint8_t* bytes, size_t size)
{
    if (!bytes && size > 0)
        return nullptr;
    try {
        return song::loadModuleFromMemory(bytes, size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void qz5m_web_view_close(song::Module* view)
{
    if (view)
        song::releaseModule(view);
}

// The cells of pattern pattern, row by row, channel by channel, five bytes
// each (note: 0 none, 1..96, 255 key off; instrument; volume column;
// effect; parameter), and its rows in *rows; null (and *rows 0) when there
// is no such pattern.
const song::NoteCell* qz5m_web_view_cells(const song::Module* view, int pattern, int* rows)
{
    if (rows)
        *rows = 0;
    if (!view || pattern < 0 || pattern >= view->patternSlotCount)
        return nullptr;
    const song::Pattern& p = view->patterns[pattern];
    if (rows)
        *rows = p.rowCount;
    return p.cells;
}

}  // extern "C"

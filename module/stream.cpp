/*
 * Holds the process-wide stream callback table and thin wrappers that route a StreamHandle's read,
 * seek, tell and close through the set it was opened with. A handle copies that set when it opens,
 * so installing another set later does not affect it. seekTarget and readableBytes are position
 * arithmetic for callback sets that keep a position within a known size.
 */
#include "module/stream.h"

#include <algorithm>
#include <new>

namespace qz5m::song {

namespace {
// Zero-initialised, so all five callbacks are null and streamOpen fails until a complete set is
// installed.
StreamCallbacks callbacks{};
}

void installStreamCallbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek,
                            StreamTell tell)
{
    // All or nothing: the table is either complete or empty, which streamCallbacksInstalled
    // reports.
    if (open && close && read && seek && tell)
        callbacks = StreamCallbacks{open, close, read, seek, tell};
    else
        callbacks = StreamCallbacks{};
}

const StreamCallbacks& installedStreamCallbacks() { return callbacks; }

bool streamCallbacksInstalled()
{
    return callbacks.open && callbacks.close && callbacks.read && callbacks.seek && callbacks.tell;
}

StreamHandle* streamOpen(const char* name) { return streamOpenWith(callbacks, name); }

StreamHandle* streamOpenWith(const StreamCallbacks& with, const char* name)
{
    // Without a complete set there is nothing to open with.
    if (!with.open || !with.close || !with.read || !with.seek || !with.tell)
        return nullptr;
    auto* handle = new (std::nothrow) StreamHandle{nullptr, with};
    if (!handle)
        return nullptr;
    handle->stream = with.open(name);
    // A failed open frees the handle without calling close, since there is no stream to close.
    if (!handle->stream) {
        delete handle;
        return nullptr;
    }
    return handle;
}

void streamClose(StreamHandle* handle)
{
    if (!handle)
        return;
    // No null check on close: a handle exists only when streamOpenWith found the set complete.
    handle->callbacks.close(handle->stream);
    delete handle;
}

int32_t streamRead(void* destination, int32_t count, StreamHandle* handle)
{
    if (!handle)
        return 0;
    return handle->callbacks.read(destination, count, handle->stream);
}

void streamSeek(StreamHandle* handle, int32_t offset, int32_t origin)
{
    if (!handle)
        return;
    handle->callbacks.seek(handle->stream, offset, origin);
}

int32_t streamTell(StreamHandle* handle)
{
    if (!handle)
        return 0;
    return handle->callbacks.tell(handle->stream);
}

int32_t seekTarget(int32_t size, int32_t position, int32_t offset, int32_t origin)
{
    int64_t target = 0;
    switch (origin & 0xFF) {
    case seekFromStart: target = offset; break;
    // Uses a 64-bit sum, so position + offset cannot overflow. For example, size 100, position 90
    // and offset 50 give 140, which is clamped to 100.
    case seekFromCurrent: target = int64_t{position} + offset; break;
    case seekFromEnd: target = int64_t{size} + offset; break;
    default: return position;
    }
    // Past the end stops at the end; before the start stops at the start,
    // because reads use the position as an offset into the data.
    return static_cast<int32_t>(std::clamp<int64_t>(target, 0, std::max(size, 0)));
}

int32_t readableBytes(int32_t size, int32_t position, int32_t count)
{
    if (count <= 0 || position >= size || position < 0)
        return 0;
    // For example, size 100, position 90 and count 50 give 10.
    return static_cast<int32_t>(std::min<int64_t>(count, int64_t{size} - position));
}

}  // namespace qz5m::song

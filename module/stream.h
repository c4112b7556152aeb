// The stream contract through which the loader reads a song, so that one
// parser serves any source: the program's own resource, a file, memory.
#pragma once

#include <cstdint>

namespace qz5m::song {

using StreamOpen = void* (*)(const char* name);                          // null: failure
using StreamClose = void (*)(void* stream);
using StreamRead = int32_t (*)(void* destination, int32_t count, void* stream);  // bytes copied
using StreamSeek = void (*)(void* stream, int32_t offset, int32_t origin);       // 0 set, 1 current, 2 end
using StreamTell = int32_t (*)(void* stream);

inline constexpr int32_t seekFromStart = 0;
inline constexpr int32_t seekFromCurrent = 1;
inline constexpr int32_t seekFromEnd = 2;

// The process-wide table; all five null until installed. Note the argument
// order: read takes the stream last, seek takes it first.
struct StreamCallbacks {
    StreamOpen open;
    StreamClose close;
    StreamRead read;
    StreamSeek seek;
    StreamTell tell;
};

// Installs all five, or clears all five if any one is null.
void installStreamCallbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek,
                            StreamTell tell);
const StreamCallbacks& installedStreamCallbacks();
bool streamCallbacksInstalled();

// The loader's handle on one open stream, with the callbacks it was opened
// with: a handle goes on reading through them whatever is installed later.
struct StreamHandle {
    void* stream;
    StreamCallbacks callbacks;
};

// Null when no callbacks are installed or open fails.
StreamHandle* streamOpen(const char* name);
// The same with a callback set of the caller's, for readers that must not
// depend on the process's table (several threads loading at once); null
// when the set is incomplete or open fails.
StreamHandle* streamOpenWith(const StreamCallbacks& callbacks, const char* name);
void streamClose(StreamHandle* handle);
// A null handle reads nothing, seeks nowhere and tells 0.
int32_t streamRead(void* destination, int32_t count, StreamHandle* handle);
void streamSeek(StreamHandle* handle, int32_t offset, int32_t origin);
int32_t streamTell(StreamHandle* handle);

// For callback sets that keep a position within a known size (the resource
// and file streams). Where a seek lands: clamped to 0..size, so a position
// never leaves the data; an unknown origin (only its low 8 bits count)
// leaves the position unchanged.
int32_t seekTarget(int32_t size, int32_t position, int32_t offset, int32_t origin);
// How many of count bytes a read at position may copy: 0 for a count of 0 or
// less and at or past the end.
int32_t readableBytes(int32_t size, int32_t position, int32_t count);

}  // namespace qz5m::song

#include "module/file_stream.h"

#include <cstdio>
#include <limits>
#include <new>

#include "module/stream.h"
#include "module/xm_loader.h"

namespace qz5m::song {

namespace {

struct FileStream {
    std::FILE* file;
    int32_t size;
    int32_t position;      // where the next read starts
    int32_t filePosition;  // where the file itself stands; a seek only moves position
};

// The file's size, or -1 when it cannot be known or exceeds 32-bit positions.
int32_t fileSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    if (end < 0 || end > std::numeric_limits<int32_t>::max() || std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return static_cast<int32_t>(end);
}

}  // namespace

void* fileStreamOpen(const char* path)
{
    if (!path)
        return nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    const int32_t size = fileSize(file);
    auto* stream = size >= 0 ? new (std::nothrow) FileStream{file, size, 0, 0} : nullptr;
    if (!stream)
        std::fclose(file);
    return stream;
}

void fileStreamClose(void* stream)
{
    auto* s = static_cast<FileStream*>(stream);
    std::fclose(s->file);
    delete s;
}

int32_t fileStreamRead(void* destination, int32_t count, void* stream)
{
    auto* s = static_cast<FileStream*>(stream);
    const int32_t n = readableBytes(s->size, s->position, count);
    if (n == 0)
        return 0;
    // Seek the file only when a seek moved the position: reads in sequence
    // then stay within the library's buffer.
    if (s->filePosition != s->position) {
        if (std::fseek(s->file, s->position, SEEK_SET) != 0)
            return 0;
        s->filePosition = s->position;
    }
    // A file that shrank since it was opened delivers fewer bytes.
    const auto got = static_cast<int32_t>(std::fread(destination, 1, static_cast<size_t>(n), s->file));
    s->position += got;
    s->filePosition = got == n ? s->position : -1;  // after a short read, seek again
    return got;
}

void fileStreamSeek(void* stream, int32_t offset, int32_t origin)
{
    auto* s = static_cast<FileStream*>(stream);
    s->position = seekTarget(s->size, s->position, offset, origin);
}

int32_t fileStreamTell(void* stream) { return static_cast<FileStream*>(stream)->position; }

void installFileStream()
{
    installStreamCallbacks(fileStreamOpen, fileStreamClose, fileStreamRead, fileStreamSeek, fileStreamTell);
}

Module* loadModuleFile(const char* path, LoadReport* report)
{
    installFileStream();
    return loadModule(path, report);
}

}  // namespace qz5m::song

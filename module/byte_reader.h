// Reads the song through the loader-side stream operations with a sticky
// end: the first read that delivers fewer bytes than asked, or a seek to a
// position that 32-bit stream positions cannot hold, marks the input as
// ended (failed); from then on nothing more is read and every value reads as
// 0. Files often end early, so the parser checks failed() to tell what
// arrived from what is missing.
#pragma once

#include <cstdint>

#include "module/stream.h"

namespace qz5m::song {

class ByteReader {
public:
    explicit ByteReader(StreamHandle* stream) : stream_(stream) {}

    bool failed() const { return failed_; }

    // All count bytes, or false (with the rest of destination zero-filled).
    bool read(void* destination, int32_t count);
    // Bytes delivered of count (the rest of destination zero-filled).
    int32_t readUpTo(void* destination, int32_t count);
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();

    // Up to count bytes from here, without moving on and without marking the
    // input as ended when fewer arrive: a look at what comes next.
    int32_t peek(void* destination, int32_t count);

    void skip(int32_t count);
    void seekTo(int64_t position);
    int32_t tell();

private:
    StreamHandle* stream_;
    bool failed_ = false;
};

// Little-endian values inside a block already read.
inline uint16_t littleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t littleEndian32(const uint8_t* p)
{
    return littleEndian16(p) | static_cast<uint32_t>(littleEndian16(p + 2)) << 16;
}

}  // namespace qz5m::song

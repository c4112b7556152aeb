/*
 * Every read goes through readUpTo, which zero-fills whatever the stream did not deliver and sets
 * the sticky failed flag; peek looks ahead and restores the position without ever setting that
 * flag.
 */
#include "module/byte_reader.h"

#include <cstring>
#include <limits>

namespace qz5m::song {

bool ByteReader::read(void* destination, int32_t count)
{
    readUpTo(destination, count);
    return !failed_;
}

int32_t ByteReader::readUpTo(void* destination, int32_t count)
{
    int32_t got = 0;
    if (!failed_ && count > 0)
        got = streamRead(destination, count, stream_);
    // A callback that returns a negative count or more than was asked counts as delivering
    // nothing, so the whole destination is zeroed and the reader fails.
    if (got < 0 || got > count)
        got = 0;  // a callback outside its contract delivers nothing usable
    if (got < count) {
        // For example, asking for 4 and getting 1 leaves bytes 1 to 3 zero.
        std::memset(static_cast<uint8_t*>(destination) + got, 0, static_cast<size_t>(count - got));
        failed_ = true;
    }
    return got;
}

int32_t ByteReader::peek(void* destination, int32_t count)
{
    if (failed_ || count <= 0)
        return 0;
    const int32_t at = streamTell(stream_);
    int32_t got = streamRead(destination, count, stream_);
    if (got < 0 || got > count)
        got = 0;
    // The position is restored even after a short or failed read.
    streamSeek(stream_, at, seekFromStart);
    return got;
}

uint8_t ByteReader::u8()
{
    uint8_t b = 0;
    read(&b, 1);
    return b;
}

uint16_t ByteReader::u16()
{
    uint8_t b[2];
    read(b, 2);
    // After a failed read the bytes are zero, so the value is 0.
    return littleEndian16(b);
}

uint32_t ByteReader::u32()
{
    uint8_t b[4];
    read(b, 4);
    return littleEndian32(b);
}

void ByteReader::skip(int32_t count)
{
    if (!failed_)
        streamSeek(stream_, count, seekFromCurrent);
}

void ByteReader::seekTo(int64_t position)
{
    // A position too large for a 32-bit stream position fails the reader rather than being
    // truncated.
    if (position < 0 || position > std::numeric_limits<int32_t>::max())
        failed_ = true;
    if (!failed_)
        streamSeek(stream_, static_cast<int32_t>(position), seekFromStart);
}

int32_t ByteReader::tell() { return failed_ ? 0 : streamTell(stream_); }

}  // namespace qz5m::song

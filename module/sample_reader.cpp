#include "module/sample_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "module/xm_format.h"

namespace qz5m::song {

namespace {

// Data is read in chunks and the frame buffer grows with what has arrived,
// so a header that claims gigabytes costs no more memory than the stream
// actually delivers (about twice that at most).
constexpr uint32_t firstBufferFrames = 1u << 16;
constexpr int32_t chunkBytes = 1 << 14;

int16_t* growFrames(int16_t* frames, uint32_t used, uint32_t capacity)
{
    auto* grown = new (std::nothrow) int16_t[static_cast<size_t>(capacity) + sampleExtraFrames]();
    if (grown && frames)
        std::memcpy(grown, frames, static_cast<size_t>(used) * sizeof(int16_t));
    delete[] frames;
    return grown;
}

}  // namespace

void readSampleHeader(Sample& sample, ByteReader& in)
{
    sample.length = in.u32();
    sample.loopStart = in.u32();
    sample.loopLength = in.u32();
    sample.volume = in.u8();
    sample.finetune = static_cast<int8_t>(in.u8());

    const uint8_t type = in.u8();
    sample.loopType = loopNone;
    sample.bitsPerSample = 8;
    if (type & xm::sampleLoopForwardBit)
        sample.loopType = loopForward;
    if (type & xm::sampleLoopPingPongBit)
        sample.loopType = loopPingPong;  // both bits: ping-pong
    if (type & xm::sampleSixteenBitBit)
        sample.bitsPerSample = 16;

    if (sample.loopType == loopNone) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    }
    if (sample.bitsPerSample == 16) {
        // Bytes to frames; an odd byte length leaves its last byte unread.
        sample.length >>= 1;
        sample.loopStart >>= 1;
        sample.loopLength >>= 1;
    }
    if (sample.loopLength == 0) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
        sample.loopType = loopNone;
    }
    sample.panning = in.u8();
    sample.relativeNote = static_cast<int8_t>(in.u8());
    in.skip(xm::sampleReservedAndName);
    clampSampleLoop(sample);
}

void clampSampleLoop(Sample& sample)
{
    if (sample.loopType == loopNone)
        return;
    if (sample.loopStart >= sample.length) {
        sample.loopType = loopNone;
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    } else if (uint64_t{sample.loopStart} + sample.loopLength > sample.length) {
        sample.loopLength = sample.length - sample.loopStart;
    }
}

bool readSampleData(Sample& sample, ByteReader& in)
{
    const bool sixteenBit = sample.bitsPerSample == 16;
    sample.bitsPerSample = 16;  // what the data is once loaded
    if (sample.length == 0)
        return true;
    const uint32_t bytesPerFrame = sixteenBit ? 2 : 1;
    // A stream with 32-bit positions cannot deliver more than this.
    if (uint64_t{sample.length} * bytesPerFrame > std::numeric_limits<int32_t>::max())
        return false;

    uint8_t chunk[chunkBytes];
    uint32_t capacity = std::min(sample.length, firstBufferFrames);
    int16_t* frames = growFrames(nullptr, 0, capacity);
    uint32_t done = 0;
    int16_t sum = 0;
    while (frames && done < sample.length) {
        if (done == capacity) {
            capacity = static_cast<uint32_t>(std::min<uint64_t>(sample.length, uint64_t{capacity} * 2));
            frames = growFrames(frames, done, capacity);
            if (!frames)
                break;
        }
        const uint32_t count = std::min(capacity - done, static_cast<uint32_t>(chunkBytes) / bytesPerFrame);
        if (!in.read(chunk, static_cast<int32_t>(count * bytesPerFrame))) {
            delete[] frames;
            return false;
        }
        // Deltas: each value is the difference from the previous frame,
        // modulo 2^16; 8-bit deltas are scaled to 16 bits first.
        for (uint32_t k = 0; k < count; ++k) {
            const int16_t delta = sixteenBit ? static_cast<int16_t>(littleEndian16(chunk + 2 * k))
                                             : static_cast<int16_t>(static_cast<int8_t>(chunk[k]) * 256);
            sum = static_cast<int16_t>(sum + delta);
            frames[done + k] = sum;
        }
        done += count;
    }
    if (!frames)
        return false;
    sample.data = frames;
    writeGuardFrame(sample);
    return true;
}

void writeGuardFrame(Sample& sample)
{
    const uint64_t loopEnd = uint64_t{sample.loopStart} + sample.loopLength;
    if (!sample.data || loopEnd == 0 || loopEnd >= uint64_t{sample.length} + sampleExtraFrames)
        return;
    if (sample.loopType == loopForward)
        sample.data[loopEnd] = sample.data[sample.loopStart];
    else if (sample.loopType == loopPingPong)
        sample.data[loopEnd] = sample.data[loopEnd - 1];
}

}  // namespace qz5m::song

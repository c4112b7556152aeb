/*
 * Decodes one sample's header and stored data into 16-bit frames. readSampleHeader turns byte
 * counts into frames, settles the loop and reports how, and in how many bytes, the data is stored;
 * readSampleData picks the delta, ADPCM or plain decoder from that. Each decoder pulls fixed-size
 * chunks from the ByteReader into a FrameBuffer that grows only as data arrives. A short read ends
 * decoding, the length and loop shrink to the frames that arrived, and the guard frame is written
 * last, once the loop is final.
 */
#include "module/sample_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "module/song_text.h"
#include "module/xm_format.h"

namespace qz5m::song {

namespace {

// Data is read in chunks and the frame buffer grows with what has arrived,
// so a header that claims gigabytes costs no more memory than the stream
// actually delivers (about twice that at most).
constexpr uint32_t firstBufferFrames = 1u << 16;
constexpr int32_t chunkBytes = 1 << 14;

// The decoded frames of one sample, at most its length, in a buffer that
// keeps sampleExtraFrames zero frames after its capacity.
class FrameBuffer {
public:
    explicit FrameBuffer(uint32_t length) : length_(length) {}
    ~FrameBuffer() { delete[] frames_; }
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    uint32_t used() const { return used_; }
    uint32_t left() const { return length_ - used_; }
    // Room for count more frames (count <= left()); false when out of memory.
    bool reserve(uint32_t count)
    {
        if (used_ + count <= capacity_)
            return true;
        // Growth starts at firstBufferFrames, then doubles, kept at least used_ + count and at
        // most length_: with length_ 100000 and 8-bit chunks of 16384, the first reserve allocates
        // 65536 frames and the fifth, at used_ 65536, allocates 100000.
        uint64_t grown = capacity_ ? uint64_t{capacity_} * 2 : firstBufferFrames;
        grown = std::min<uint64_t>(std::max<uint64_t>(grown, used_ + count), length_);
        // Value-initialised, so every frame past used_, including the sampleExtraFrames tail,
        // starts at zero.
        auto* frames = new (std::nothrow) int16_t[static_cast<size_t>(grown) + sampleExtraFrames]();
        if (!frames)
            return false;
        if (frames_)
            std::memcpy(frames, frames_, static_cast<size_t>(used_) * sizeof(int16_t));
        delete[] frames_;
        frames_ = frames;
        capacity_ = static_cast<uint32_t>(grown);
        return true;
    }
    // No capacity check here: each caller reserves a chunk's frames before pushing them.
    void push(int16_t frame) { frames_[used_++] = frame; }
    // The frames, or null when there are none.
    int16_t* release()
    {
        // Ownership passes to the caller; with no frames the array is freed here and null
        // returned, so the destructor then deletes null.
        int16_t* frames = used_ ? frames_ : nullptr;
        if (!used_)
            delete[] frames_;
        frames_ = nullptr;
        return frames;
    }

private:
    uint32_t length_;
    uint32_t used_ = 0;
    uint32_t capacity_ = 0;
    int16_t* frames_ = nullptr;
};

}  // namespace

bool holdsOggStream(const uint8_t* bytes, int32_t count, bool ended)
{
    // Candidate offsets run from 0 to last; when count is shorter than the pattern, last is
    // negative and nothing matches. A pattern ending exactly at count matches only when the data
    // ended there.
    const int32_t last = std::min(count, xm::oggSearchBytes) - xm::oggCaptureLength;
    for (int32_t at = 0; at <= last; ++at)
        if (std::memcmp(bytes + at, xm::oggCapture, xm::oggCaptureLength) == 0 &&
            (at + xm::oggCaptureLength < count ? bytes[at + xm::oggCaptureLength] == 0 : ended))
            return true;
    return false;
}

namespace {

// Delta-coded data: each value is the difference from the previous frame,
// modulo 2^16; 8-bit deltas are scaled to 16 bits first.
SampleDataStatus readDeltas(FrameBuffer& frames, bool sixteenBit, uint64_t& consumed, ByteReader& in)
{
    const uint32_t bytesPerFrame = sixteenBit ? 2 : 1;
    uint8_t chunk[chunkBytes];
    // sum is the previous frame, starting at 0; the int16_t casts wrap it modulo 2^16, so 8-bit
    // bytes 0x7F then 0x01 give 32512 then -32768.
    int16_t sum = 0;
    bool first = true;
    while (frames.left() > 0) {
        const uint32_t count = std::min(frames.left(), static_cast<uint32_t>(chunkBytes) / bytesPerFrame);
        if (!frames.reserve(count))
            return SampleDataStatus::outOfMemory;
        const int32_t asked = static_cast<int32_t>(count * bytesPerFrame);
        const int32_t got = in.readUpTo(chunk, asked);
        consumed += static_cast<uint32_t>(got);
        // Only the first chunk is searched for an Ogg stream, before anything is pushed; a read
        // shorter than asked tells it the data ended.
        if (first && holdsOggStream(chunk, got, got < asked))
            return SampleDataStatus::vorbis;
        first = false;
        // k steps a whole frame at a time, so a cut 16-bit chunk with an odd byte count drops that
        // byte, though consumed still counts it.
        for (int32_t k = 0; k + static_cast<int32_t>(bytesPerFrame) <= got; k += static_cast<int32_t>(bytesPerFrame)) {
            const int16_t delta = sixteenBit ? static_cast<int16_t>(littleEndian16(chunk + k))
                                             : static_cast<int16_t>(static_cast<int8_t>(chunk[k]) * 256);
            sum = static_cast<int16_t>(sum + delta);
            frames.push(sum);
        }
        // A short read ends decoding with the frames pushed so far.
        if (got < asked)
            return SampleDataStatus::cutShort;
    }
    return SampleDataStatus::complete;
}

// Plain values, one per frame, signed or offset by half the range.
SampleDataStatus readPcm(FrameBuffer& frames, SampleCoding coding, uint64_t& consumed, ByteReader& in)
{
    const bool sixteenBit = coding == SampleCoding::pcm16 || coding == SampleCoding::pcm16Unsigned;
    const bool offset = coding == SampleCoding::pcm8Unsigned || coding == SampleCoding::pcm16Unsigned;
    const uint32_t bytesPerFrame = sixteenBit ? 2 : 1;
    uint8_t chunk[chunkBytes];
    while (frames.left() > 0) {
        const uint32_t count = std::min(frames.left(), static_cast<uint32_t>(chunkBytes) / bytesPerFrame);
        if (!frames.reserve(count))
            return SampleDataStatus::outOfMemory;
        const int32_t asked = static_cast<int32_t>(count * bytesPerFrame);
        const int32_t got = in.readUpTo(chunk, asked);
        consumed += static_cast<uint32_t>(got);
        for (int32_t k = 0; k + static_cast<int32_t>(bytesPerFrame) <= got; k += static_cast<int32_t>(bytesPerFrame)) {
            // 8-bit values go to the high byte; flipping the top bit then makes offset values
            // signed, e.g. unsigned 0x80 becomes 0 and 0xFF becomes 0x7F00.
            const uint16_t stored = sixteenBit ? littleEndian16(chunk + k) : static_cast<uint16_t>(chunk[k] << 8);
            frames.push(static_cast<int16_t>(offset ? stored ^ 0x8000 : stored));
        }
        if (got < asked)
            return SampleDataStatus::cutShort;
    }
    return SampleDataStatus::complete;
}

// 4-bit ADPCM: each index picks a delta from the table; the running 8-bit
// value, starting at 0, is the frame.
SampleDataStatus readAdpcm(FrameBuffer& frames, uint64_t& consumed, ByteReader& in)
{
    int8_t table[xm::adpcmTableLength];
    const int32_t gotTable = in.readUpTo(table, xm::adpcmTableLength);
    consumed += static_cast<uint32_t>(gotTable);
    // A cut table decodes no frame, so readSampleData leaves the sample empty.
    if (gotTable < xm::adpcmTableLength)
        return SampleDataStatus::cutShort;
    uint8_t chunk[chunkBytes];
    int8_t value = 0;
    while (frames.left() > 0) {
        // Two frames per byte: a chunk covers up to twice chunkBytes frames and asks for half the
        // count rounded up, so 5 frames left read 3 bytes and the left() test drops the last high
        // nibble. Low nibble comes first; value wraps as int8_t before scaling.
        const uint32_t count = std::min(frames.left(), static_cast<uint32_t>(chunkBytes) * 2);
        if (!frames.reserve(count))
            return SampleDataStatus::outOfMemory;
        const int32_t asked = static_cast<int32_t>((count + 1) / 2);
        const int32_t got = in.readUpTo(chunk, asked);
        consumed += static_cast<uint32_t>(got);
        for (int32_t k = 0; k < got; ++k)
            for (int nibble : {chunk[k] & 0x0F, chunk[k] >> 4})
                if (frames.left() > 0) {
                    value = static_cast<int8_t>(value + table[nibble]);
                    frames.push(static_cast<int16_t>(value * 256));
                }
        if (got < asked)
            return SampleDataStatus::cutShort;
    }
    return SampleDataStatus::complete;
}

}  // namespace

StoredSample readSampleHeader(Sample& sample, ByteReader& in, std::string* name)
{
    uint8_t fields[xm::sampleHeaderFields];
    in.read(fields, xm::sampleHeaderFields);
    sample.length = littleEndian32(fields);
    sample.loopStart = littleEndian32(fields + 4);
    sample.loopLength = littleEndian32(fields + 8);
    sample.volume = fields[12];
    sample.finetune = static_cast<int8_t>(fields[13]);

    const uint8_t type = fields[14];
    sample.loopType = loopNone;
    sample.bitsPerSample = 8;
    if (type & xm::sampleLoopForwardBit)
        sample.loopType = loopForward;
    if (type & xm::sampleLoopPingPongBit)
        sample.loopType = loopPingPong;  // both bits: ping-pong
    if (type & xm::sampleSixteenBitBit)
        sample.bitsPerSample = 16;

    // Set before the halving below, so both loop fields halve alike.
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
    // A zero-length loop, stored so or left by halving a 1-byte 16-bit loop, means no loop.
    if (sample.loopLength == 0) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
        sample.loopType = loopNone;
    }
    sample.panning = fields[15];
    sample.relativeNote = static_cast<int8_t>(fields[16]);
    if (name) {
        uint8_t text[xm::sampleName];
        const int32_t got = in.peek(text, xm::sampleName);
        *name = fixedWidthText(std::span<const uint8_t>(text, static_cast<size_t>(std::max(got, 0))), 0, xm::sampleName);
    }
    // Moves past the name field whether or not a name was asked for.
    in.skip(xm::sampleName);
    clampSampleLoop(sample);

    // Only 8-bit data is ever packed as ADPCM: in a 16-bit sample the
    // reserved byte means nothing.
    if (sample.bitsPerSample == 16)
        return {SampleCoding::delta16, uint64_t{sample.length} * 2};
    // The table plus one byte per two frames rounded up: 5 frames take the table and 3 bytes.
    if (fields[17] == xm::sampleAdpcmMark)
        return {SampleCoding::adpcm4, xm::adpcmTableLength + (uint64_t{sample.length} + 1) / 2};
    return {SampleCoding::delta8, sample.length};
}

void clampSampleLoop(Sample& sample)
{
    if (sample.loopType == loopNone) {
        sample.loopLength = sample.length;  // also after a cut
        return;
    }
    if (sample.loopStart >= sample.length) {
        sample.loopType = loopNone;
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    } else if (uint64_t{sample.loopStart} + sample.loopLength > sample.length) {
        sample.loopLength = sample.length - sample.loopStart;
    }
}

SampleDataRead readSampleData(Sample& sample, const StoredSample& stored, ByteReader& in)
{
    sample.bitsPerSample = 16;  // what the data is once loaded
    if (sample.length == 0)
        return {SampleDataStatus::complete, 0};
    FrameBuffer frames(sample.length);
    uint64_t consumed = 0;
    SampleDataStatus status;
    switch (stored.coding) {
    case SampleCoding::delta8:
    case SampleCoding::delta16:
        status = readDeltas(frames, stored.coding == SampleCoding::delta16, consumed, in);
        break;
    case SampleCoding::adpcm4:
        status = readAdpcm(frames, consumed, in);
        break;
    default:
        status = readPcm(frames, stored.coding, consumed, in);
        break;
    }
    // Here the FrameBuffer destructor frees what was decoded and sample.data is not set.
    if (status == SampleDataStatus::vorbis || status == SampleDataStatus::outOfMemory)
        return {status, 0};
    if (status == SampleDataStatus::cutShort) {
        // The frames that arrived are the sample.
        sample.length = frames.used();
        clampSampleLoop(sample);
    }
    sample.data = frames.release();
    writeGuardFrame(sample);
    // What the header promised minus what was read: 1000 frames of 8-bit delta data with only 600
    // bytes left give length 600 and 400 missing; complete data gives 0.
    return {status, stored.bytes - consumed};
}

void writeGuardFrame(Sample& sample)
{
    const uint64_t loopEnd = uint64_t{sample.loopStart} + sample.loopLength;
    // An unlooped sample writes nothing, so the frame after its end stays zero; loopEnd is at most
    // length here, inside the length + 8 frames allocated.
    if (!sample.data || loopEnd == 0 || loopEnd >= uint64_t{sample.length} + sampleExtraFrames)
        return;
    // With loopStart 10 and loopLength 20, forward sets frame 30 to frame 10, ping-pong to frame
    // 29.
    if (sample.loopType == loopForward)
        sample.data[loopEnd] = sample.data[sample.loopStart];
    else if (sample.loopType == loopPingPong)
        sample.data[loopEnd] = sample.data[loopEnd - 1];
}

}  // namespace qz5m::song

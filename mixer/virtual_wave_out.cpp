/*
 * Plays a looping buffer only when told to, optionally recording the bytes played, and keeps a
 * wrapping byte position. open, prepareLoop and startLoop must run in that order, and reset or
 * close stops play.
 */
#include "mixer/virtual_wave_out.h"

#include <algorithm>
#include <cstring>

namespace qz5m::mix {

namespace {
constexpr uint32_t frameBytes = 4;
constexpr uint32_t sampleBytes = 2;
}  // namespace

bool VirtualWaveOutDevice::open(const platform::WaveFormat& format)
{
    // A second open fails until close.
    if (openFails_ || open_)
        return false;
    open_ = true;
    format_ = format;
    position_.exchange(0);
    return true;
}

bool VirtualWaveOutDevice::prepareLoop(const void* data, uint32_t bytes)
{
    if (!open_ || prepareFails_ || !data || bytes < frameBytes)
        return false;
    loop_ = static_cast<const unsigned char*>(data);
    // Trims to whole frames: 10 bytes gives 8.
    loopBytes_ = bytes - bytes % frameBytes;
    return true;
}

bool VirtualWaveOutDevice::startLoop()
{
    if (!open_ || !loop_)
        return false;
    looping_ = true;
    readOffset_ = 0;
    position_.exchange(0);
    return true;
}

bool VirtualWaveOutDevice::position(uint32_t& bytes)
{
    if (!open_ || positionFails_.load())
        return false;
    // A read-modify-write rather than a load, so this query orders with the player's moves of the
    // position.
    bytes = position_.fetch_add(0);
    return true;
}

void VirtualWaveOutDevice::play(uint32_t bytes)
{
    if (!looping_)
        return;
    bytes -= bytes % frameBytes;
    // Acquire what the refilling thread wrote before its last query.
    position_.fetch_add(0);
    if (recordingOn_) {
        uint32_t left = bytes;
        uint32_t offset = readOffset_;
        while (left > 0) {
            // Copies up to the loop's end, then wraps: loopBytes 8, offset 6 and 6 bytes copy 2
            // bytes, then 4 from the start.
            const uint32_t run = std::min(left, loopBytes_ - offset);
            const size_t start = recording_.size();
            recording_.resize(start + run / sampleBytes);
            std::memcpy(recording_.data() + start, loop_ + offset, run);
            left -= run;
            offset = (offset + run) % loopBytes_;
        }
    }
    // Added in 64 bits so that offset plus bytes cannot wrap before the modulo.
    readOffset_ = static_cast<uint32_t>((uint64_t{readOffset_} + bytes) % loopBytes_);
    position_.fetch_add(bytes);
}

void VirtualWaveOutDevice::setPosition(uint32_t bytes)
{
    position_.exchange(bytes);
    // An empty loop gives offset 0 instead of dividing by zero.
    readOffset_ = loopBytes_ ? bytes % loopBytes_ : 0;
}

void VirtualWaveOutDevice::reset()
{
    looping_ = false;
    readOffset_ = 0;
    position_.exchange(0);
}

void VirtualWaveOutDevice::unprepareLoop()
{
    looping_ = false;
    loop_ = nullptr;
    loopBytes_ = 0;
}

void VirtualWaveOutDevice::close()
{
    // Stops and forgets the loop before marking the device closed, so a later open starts with
    // nothing prepared.
    reset();
    unprepareLoop();
    open_ = false;
}

}  // namespace qz5m::mix

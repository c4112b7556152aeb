// A wave-out-like audio device: it plays one prepared buffer in an endless
// loop and reports how far it has played in bytes.
#pragma once

#include <cstdint>

namespace qz5m::platform {

struct WaveFormat {
    uint16_t formatTag;  // 1: PCM
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t averageBytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};

inline constexpr uint16_t waveFormatPcm = 1;

class WaveOutDevice {
public:
    virtual ~WaveOutDevice() = default;

    // Opens the default output device; false when there is none.
    virtual bool open(const WaveFormat& format) = 0;
    // Hands over the buffer that will loop forever once started.
    virtual bool prepareLoop(const void* data, uint32_t bytes) = 0;
    // Starts playing the prepared buffer from its first byte, looping.
    virtual bool startLoop() = 0;
    // Bytes played since the start, as a counter that wraps at 2^32.
    virtual bool position(uint32_t& bytes) = 0;
    // Stops reading the buffer.
    virtual void reset() = 0;
    virtual void unprepareLoop() = 0;
    virtual void close() = 0;
};

// The platform's default device.
WaveOutDevice& systemWaveOutDevice();

}  // namespace qz5m::platform

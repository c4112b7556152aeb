// The headless backend has no audio device: opening it fails, as on a
// machine without sound, and playback goes through the virtual device only.
#include "platform/wave_out.h"

namespace qz5m::platform {

namespace {

class NoAudioDevice final : public WaveOutDevice {
public:
    bool open(const WaveFormat&) override { return false; }
    bool prepareLoop(const void*, uint32_t) override { return false; }
    bool startLoop() override { return false; }
    bool position(uint32_t&) override { return false; }
    void reset() override {}
    void unprepareLoop() override {}
    void close() override {}
};

}  // namespace

WaveOutDevice& systemWaveOutDevice()
{
    static NoAudioDevice device;
    return device;
}

}  // namespace qz5m::platform

// Placeholder: no audio device yet; opening fails, so playback stays silent.
#include "platform/wave_out.h"

namespace qz5m::platform {

namespace {

class NoDevice final : public WaveOutDevice {
public:
    bool open(const WaveFormat&) override { return false; }
    bool prepareLoop(const void*, uint32_t) override { return false; }
    bool startLoop() override { return false; }
    bool position(uint32_t& bytes) override
    {
        bytes = 0;
        return false;
    }
    void reset() override {}
    void unprepareLoop() override {}
    void close() override {}
};

}  // namespace

WaveOutDevice& systemWaveOutDevice()
{
    static NoDevice device;
    return device;
}

}  // namespace qz5m::platform

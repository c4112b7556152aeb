// qz5m-render plays only into the virtual device of the offline render and
// never opens the system's audio device. This stand-in takes the platform
// device's place in this program, so that the audio backend and the desktop
// libraries it brings along are not linked: they would cost the tool more
// time to start than a minute of a song takes to render.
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

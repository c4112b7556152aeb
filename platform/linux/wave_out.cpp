// The wave-out device over SDL2 audio. SDL pulls audio through a callback;
// the callback copies from the looping buffer at the device's read offset and
// counts the bytes it has taken in a 32-bit counter that wraps at 2^32, which
// is the position the output polls. Whatever SDL cannot take as is (rate,
// format) it converts.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/wave_out.h"

namespace qz5m::platform {

namespace {

constexpr uint32_t frameBytes = 4;
// SDL's own buffer: about 12 ms at 44.1 kHz, well inside one 20 ms block.
constexpr Uint16 callbackFrames = 512;

class SdlWaveOutDevice final : public WaveOutDevice {
public:
    bool open(const WaveFormat& format) override
    {
        if (device_ != 0 || format.formatTag != waveFormatPcm || format.bitsPerSample != 16 ||
            format.channels == 0)
            return false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(format.samplesPerSecond);
        wanted.format = AUDIO_S16LSB;
        wanted.channels = static_cast<Uint8>(format.channels);
        wanted.samples = callbackFrames;
        wanted.callback = &SdlWaveOutDevice::pull;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        position_.exchange(0);
        return true;
    }

    bool prepareLoop(const void* data, uint32_t bytes) override
    {
        if (device_ == 0 || !data || bytes < frameBytes)
            return false;
        SDL_LockAudioDevice(device_);
        loop_ = static_cast<const unsigned char*>(data);
        loopBytes_ = bytes - bytes % frameBytes;
        readOffset_ = 0;
        looping_ = false;
        SDL_UnlockAudioDevice(device_);
        return true;
    }

    bool startLoop() override
    {
        if (device_ == 0 || !loop_)
            return false;
        SDL_LockAudioDevice(device_);
        looping_ = true;
        readOffset_ = 0;
        position_.exchange(0);
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    bool position(uint32_t& bytes) override
    {
        if (device_ == 0)
            return false;
        // A read-modify-write, so that what the caller wrote into the loop
        // before asking is visible to the callback that reads it next.
        bytes = position_.fetch_add(0);
        return true;
    }

    void reset() override
    {
        if (device_ == 0)
            return;
        // Paused, and the lock waits out a callback in progress: from here on
        // nothing reads the loop.
        SDL_PauseAudioDevice(device_, 1);
        SDL_LockAudioDevice(device_);
        looping_ = false;
        readOffset_ = 0;
        position_.exchange(0);
        SDL_UnlockAudioDevice(device_);
    }

    void unprepareLoop() override
    {
        if (device_ == 0)
            return;
        SDL_LockAudioDevice(device_);
        looping_ = false;
        loop_ = nullptr;
        loopBytes_ = 0;
        SDL_UnlockAudioDevice(device_);
    }

    void close() override
    {
        if (device_ == 0)
            return;
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        loop_ = nullptr;
        loopBytes_ = 0;
        looping_ = false;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

private:
    static void SDLCALL pull(void* user, Uint8* stream, int length)
    {
        static_cast<SdlWaveOutDevice*>(user)->fill(stream, static_cast<uint32_t>(length));
    }

    // On SDL's audio thread, with the device locked.
    void fill(Uint8* stream, uint32_t length)
    {
        position_.fetch_add(0);  // see what the writer released with its last query
        if (!looping_ || !loop_ || loopBytes_ == 0) {
            std::memset(stream, 0, length);
            return;
        }
        uint32_t left = length;
        while (left > 0) {
            const uint32_t run = std::min(left, loopBytes_ - readOffset_);
            std::memcpy(stream, loop_ + readOffset_, run);
            stream += run;
            left -= run;
            readOffset_ += run;
            if (readOffset_ == loopBytes_)
                readOffset_ = 0;
        }
        position_.fetch_add(length);
    }

    SDL_AudioDeviceID device_ = 0;
    const unsigned char* loop_ = nullptr;  // guarded by the device lock
    uint32_t loopBytes_ = 0;
    uint32_t readOffset_ = 0;
    bool looping_ = false;
    std::atomic<uint32_t> position_{0};
};

}  // namespace

WaveOutDevice& systemWaveOutDevice()
{
    // Never destroyed: nothing stops playback at exit, so SDL's callback and
    // the audio thread go on using the device while the process ends.
    static SdlWaveOutDevice* const device = new SdlWaveOutDevice;
    return *device;
}

}  // namespace qz5m::platform

// The default wave-out device of winmm, playing one prepared header in an
// endless loop.
#include "platform/wave_out.h"

#include <windows.h>
#include <mmsystem.h>

namespace qz5m::platform {

namespace {

// The portable tag is copied into wFormatTag unchanged, so the two constants must agree.
static_assert(waveFormatPcm == WAVE_FORMAT_PCM);

// Turns of the looping buffer: 2^32 - 1, endless in practice.
constexpr DWORD loopForever = 0xFFFFFFFF;

// Expected call order is open, prepareLoop, startLoop, then reset, unprepareLoop and close. The
// header is a member because the device keeps using it from prepare until unprepare.
class WinMmWaveOut final : public WaveOutDevice {
public:
    bool open(const WaveFormat& format) override
    {
        WAVEFORMATEX native = {};
        native.wFormatTag = format.formatTag;
        native.nChannels = format.channels;
        native.nSamplesPerSec = format.samplesPerSecond;
        native.nAvgBytesPerSec = format.averageBytesPerSecond;
        native.nBlockAlign = format.blockAlign;
        native.wBitsPerSample = format.bitsPerSample;
        native.cbSize = 0;
        HWAVEOUT opened = nullptr;
        // WAVE_MAPPER picks the default output device. CALLBACK_NULL asks for no completion
        // notices, so progress is learnt only by polling position.
        if (waveOutOpen(&opened, WAVE_MAPPER, &native, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            return false;
        }
        device_ = opened;
        return true;
    }

    bool prepareLoop(const void* data, uint32_t bytes) override
    {
        if (device_ == nullptr) {
            return false;
        }
        // Clearing the header drops flags left from an earlier loop. Only the pointer is kept, so
        // the caller's buffer must outlive the loop.
        header_ = {};
        // The device only reads the buffer; the header's field is not const.
        header_.lpData = static_cast<LPSTR>(const_cast<void*>(data));
        header_.dwBufferLength = bytes;
        header_.dwBytesRecorded = 0;
        header_.dwUser = 0;
        // BEGINLOOP and ENDLOOP on the same header make the device replay this one buffer dwLoops
        // times.
        header_.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header_.dwLoops = loopForever;
        return waveOutPrepareHeader(device_, &header_, sizeof header_) == MMSYSERR_NOERROR;
    }

    bool startLoop() override
    {
        if (device_ == nullptr) {
            return false;
        }
        return waveOutWrite(device_, &header_, sizeof header_) == MMSYSERR_NOERROR;
    }

    bool position(uint32_t& bytes) override
    {
        MMTIME time = {};
        time.wType = TIME_BYTES;
        // A driver may answer in another time format than the one asked for. That case counts as
        // failure, with bytes set to 0. The byte count grows across loop turns rather than
        // restarting at each one.
        if (device_ == nullptr || waveOutGetPosition(device_, &time, sizeof time) != MMSYSERR_NOERROR ||
            time.wType != TIME_BYTES) {
            bytes = 0;
            return false;
        }
        bytes = time.u.cb;
        return true;
    }

    void reset() override
    {
        if (device_ != nullptr) {
            // Stops playback and hands the header back as done, which has to happen before it can
            // be unprepared.
            waveOutReset(device_);
        }
    }

    void unprepareLoop() override
    {
        if (device_ != nullptr) {
            waveOutUnprepareHeader(device_, &header_, sizeof header_);
        }
        header_.dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED);
    }

    void close() override
    {
        if (device_ != nullptr) {
            waveOutClose(device_);
            device_ = nullptr;
        }
    }

private:
    HWAVEOUT device_ = nullptr;
    WAVEHDR header_ = {};
};

}  // namespace

WaveOutDevice& systemWaveOutDevice()
{
    // A function-local static, built on the first call: the process has one device object.
    static WinMmWaveOut device;
    return device;
}

}  // namespace qz5m::platform

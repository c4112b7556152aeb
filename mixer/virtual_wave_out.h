// A wave-out device without sound, for tests and offline rendering. It plays
// its looping buffer only when its owner says so, recording what it played,
// and reports a position that moves only with that: no clock, no sleeping.
//
// Like the real device, the position is a 32-bit byte counter that wraps at
// 2^32 while the read offset in the loop runs on without a jump.
//
// Threads: play, setPosition and the set-up calls belong to one thread; the
// audio thread may query the position meanwhile. Each query and each move of
// the position is a read-modify-write of one atomic counter, so what the
// refilling thread wrote before a query is visible to the next play.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/wave_out.h"

namespace qz5m::mix {

class VirtualWaveOutDevice final : public platform::WaveOutDevice {
public:
    // Makes open fail, as when there is no device.
    void setOpenFails(bool fails) { openFails_ = fails; }
    // Makes handing over the loop fail.
    void setPrepareFails(bool fails) { prepareFails_ = fails; }
    // Makes position queries fail.
    void setPositionFails(bool fails) { positionFails_.store(fails); }
    // Whether play keeps what it played (on at first).
    void setRecording(bool on) { recordingOn_ = on; }

    // Plays the next bytes of the loop (whole frames; a partial frame is
    // dropped), wrapping at its end, and moves the position on by as much.
    // Does nothing unless the loop has been started and not reset.
    void play(uint32_t bytes);
    // Sets the counter as if the device had played that many bytes since it
    // started, without recording them.
    void setPosition(uint32_t bytes);
    uint32_t currentPosition() const { return position_.load(); }

    // What play kept: interleaved 16-bit left, right.
    const std::vector<int16_t>& recording() const { return recording_; }
    void clearRecording() { recording_.clear(); }

    bool isOpen() const { return open_; }
    bool isLooping() const { return looping_; }
    const platform::WaveFormat& format() const { return format_; }
    const void* loopData() const { return loop_; }
    uint32_t loopBytes() const { return loopBytes_; }

    bool open(const platform::WaveFormat& format) override;
    bool prepareLoop(const void* data, uint32_t bytes) override;
    bool startLoop() override;
    bool position(uint32_t& bytes) override;
    void reset() override;
    void unprepareLoop() override;
    void close() override;

private:
    bool openFails_ = false;
    bool prepareFails_ = false;
    std::atomic<bool> positionFails_{false};
    bool recordingOn_ = true;
    bool open_ = false;
    bool looping_ = false;
    platform::WaveFormat format_{};
    const unsigned char* loop_ = nullptr;
    uint32_t loopBytes_ = 0;
    uint32_t readOffset_ = 0;
    std::atomic<uint32_t> position_{0};
    std::vector<int16_t> recording_;
};

}  // namespace qz5m::mix
